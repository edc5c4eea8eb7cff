#include "encode/LzParser.h"

#include <algorithm>

bool LzParser::Init(const LzParserConfig& config) {
  config_ = config;
  if (config.strategy == LzStrategy::kOptimal) {
    nodes_.resize(kOptimalSpan + lz::kMaxMatch + 2);
  }
  return finder_.Init(config.finder);
}

void LzParser::SetData(const uint8_t* data, uint32_t dataBase) {
  data_ = data;
  dataBase_ = dataBase;
  finder_.SetData(data, dataBase);
}

void LzParser::RepLengths(uint32_t pos, uint32_t maxLength, uint32_t historyStart,
                          const lz::RepState& reps, uint32_t* lengths) const {
  const uint8_t* cur = At(pos);
  for (int k = 0; k < lz::kRepDistances; ++k) {
    uint32_t distance = reps.distances[k];
    lengths[k] = 0;
    if (distance == 0 || distance > pos - historyStart || distance > lz::kMaxDistance) continue;
    lengths[k] = CommonLength(cur, cur - distance, maxLength);
  }
}

void LzParser::InsertUpTo(uint32_t pos, uint32_t end) {
  if (inserted_ < pos) {
    uint32_t stop = std::min(pos, end >= 4 ? end - 3 : 0);
    for (uint32_t p = inserted_; p < stop; ++p) {
      finder_.Insert(p, std::min(end - p, lz::kMaxMatch), historyStart_);
    }
    inserted_ = pos;
  }
}

LzParser::Choice LzParser::BestAt(uint32_t pos, const LzParseRange& range,
                                  const LzPrices& prices, const lz::RepState& reps) {
  Choice best = {0, 0, 0};
  uint32_t available = range.end - pos;
  if (available < 2) return best;
  uint32_t maxLength = std::min(available, lz::kMaxMatch);
  InsertUpTo(pos, range.end);

  uint32_t repLengths[lz::kRepDistances];
  RepLengths(pos, maxLength, range.historyStart, reps, repLengths);
  int found = 0;
  if (available >= 4) {
    found = finder_.FindAndInsert(pos, maxLength, range.historyStart, candidates_);
    inserted_ = pos + 1;
  }
  uint32_t longest = found > 0 ? candidates_[found - 1].length : 0;
  for (uint32_t length : repLengths) longest = std::max(longest, length);
  if (longest < 2) return best;

  // Literal cost of every prefix, so each candidate's gain is one subtraction.
  uint32_t literalCost[lz::kMaxMatch + 1];
  const uint8_t* p = At(pos);
  literalCost[0] = 0;
  for (uint32_t i = 0; i < longest; ++i) literalCost[i + 1] = literalCost[i] + prices.Literal(p[i]);

  for (int k = 0; k < lz::kRepDistances; ++k) {
    uint32_t length = repLengths[k];
    if (length < 2) continue;
    int32_t gain = static_cast<int32_t>(literalCost[length]) -
                   static_cast<int32_t>(prices.RepMatch(reps, k, length));
    if (gain > best.gain) best = {length, reps.distances[k], gain};
  }
  for (int i = 0; i < found; ++i) {
    const MatchCandidate& c = candidates_[i];
    if (!reps.CanCode(c.length, c.distance)) continue;
    int32_t gain = static_cast<int32_t>(literalCost[c.length]) -
                   static_cast<int32_t>(prices.Match(reps, c.length, c.distance));
    if (gain > best.gain) best = {c.length, c.distance, gain};
  }
  return best;
}

void LzParser::Emit(uint32_t pos, uint32_t length, uint32_t distance, lz::RepState& reps,
                    std::vector<LzToken>& tokens) const {
  if (length == 0) {
    tokens.push_back({0, *At(pos)});
    return;
  }
  tokens.push_back({length, distance});
  reps.Apply(length, distance);
}

uint32_t LzParser::Parse(uint32_t pos, const LzParseRange& range, const LzPrices& prices,
                         lz::RepState& reps, std::vector<LzToken>& tokens, size_t maxTokens) {
  // Nothing before the history can be matched, so it need not be entered.
  if (inserted_ < range.historyStart) inserted_ = range.historyStart;
  historyStart_ = range.historyStart;
  if (config_.strategy != LzStrategy::kOptimal) {
    return ParseGreedy(pos, range, prices, reps, tokens, maxTokens);
  }
  while (pos < range.limit && tokens.size() < maxTokens) {
    if (SkipLiterals(pos, range, tokens)) continue;
    pos = ParseOptimal(pos, range, prices, reps, tokens);
  }
  return pos;
}

// Data without matches (packed or encrypted files) would cost a full search per byte for
// nothing. After a long stretch without any match the parser passes over ever longer runs of
// literals without searching, like fast compressors do; the first match found ends the
// skipping. The skipped positions are still entered, so a later copy of such data is found
// wherever its search lands. Compressible data almost never goes this long without a match.
bool LzParser::SkipLiterals(uint32_t& pos, const LzParseRange& range,
                            std::vector<LzToken>& tokens) {
  constexpr uint32_t kSkipAfter = 256;
  constexpr uint32_t kLongestSkip = 64;
  if (misses_ < kSkipAfter || justSkipped_) {
    justSkipped_ = false;  // every run of skipped literals is followed by one search
    return false;
  }
  justSkipped_ = true;
  uint32_t run = std::min(1 + ((misses_ - kSkipAfter) >> 6), kLongestSkip);
  run = std::min(run, range.end - pos);
  if (run < 2) return false;
  const uint8_t* p = At(pos);
  for (uint32_t i = 0; i < run; ++i) tokens.push_back({0, p[i]});
  pos += run;
  InsertUpTo(pos, range.end);
  misses_ += run;
  return true;
}

uint32_t LzParser::ParseGreedy(uint32_t pos, const LzParseRange& range, const LzPrices& prices,
                               lz::RepState& reps, std::vector<LzToken>& tokens,
                               size_t maxTokens) {
  int lazySteps = config_.strategy == LzStrategy::kLazy ? config_.lazySteps : 0;
  while (pos < range.limit && tokens.size() < maxTokens) {
    if (SkipLiterals(pos, range, tokens)) continue;
    Choice best = BestAt(pos, range, prices, reps);
    if (best.length == 0) {
      ++misses_;
      Emit(pos++, 0, 0, reps, tokens);
      continue;
    }
    misses_ = 0;
    // A literal now pays when the item one byte later saves more; the literal itself costs
    // the same in both cases, so the gains compare directly.
    for (int step = 0; step < lazySteps && best.length < config_.finder.niceLength; ++step) {
      Choice next = BestAt(pos + 1, range, prices, reps);
      if (next.gain <= best.gain) break;
      Emit(pos++, 0, 0, reps, tokens);
      best = next;
    }
    Emit(pos, best.length, best.distance, reps, tokens);
    pos += best.length;
    InsertUpTo(pos, range.end);
  }
  return pos;
}

// A shortest path through positions pos .. pos + kOptimalSpan where each step is a literal or
// a match and the cost is the price in bits. Each node keeps the repeated distances of the
// cheapest way to reach it, so the prices of repeat codes follow the path actually taken.
uint32_t LzParser::ParseOptimal(uint32_t pos, const LzParseRange& range, const LzPrices& prices,
                                lz::RepState& reps, std::vector<LzToken>& tokens) {
  const uint32_t kUnreached = UINT32_MAX;
  const uint32_t nice = config_.finder.niceLength;
  Node* nodes = nodes_.data();
  nodes[0].price = 0;
  nodes[0].length = 0;
  nodes[0].reps = reps;
  uint32_t lastNode = 0;  // highest node index reached so far
  uint32_t cur = 0;
  uint32_t forcedEnd = 0;  // set when a long match ends the search

  auto relax = [&](uint32_t to, uint32_t price, uint32_t length, uint32_t distance) {
    while (lastNode < to) nodes[++lastNode].price = kUnreached;
    if (price < nodes[to].price) nodes[to] = Node{price, cur, length, distance, {}};
  };

  for (;;) {
    uint32_t p = pos + cur;
    Node& node = nodes[cur];
    if (cur > 0) {
      node.reps = nodes[node.from].reps;
      if (node.length != 0) node.reps.Apply(node.length, node.distance);
    }
    const lz::RepState& state = node.reps;
    uint32_t available = range.end - p;
    uint32_t maxLength = std::min(available, lz::kMaxMatch);
    int found = 0;
    if (available >= 4) {
      InsertUpTo(p, range.end);
      found = finder_.FindAndInsert(p, maxLength, range.historyStart, candidates_);
      inserted_ = p + 1;
    }
    uint32_t repLengths[lz::kRepDistances] = {0, 0, 0, 0};
    if (available >= 2) RepLengths(p, maxLength, range.historyStart, state, repLengths);

    // A match reaching the nice length is taken at once: searching on rarely finds better and
    // long repetitive stretches would otherwise cost a full search per byte.
    uint32_t longLength = found > 0 ? candidates_[found - 1].length : 0;
    uint32_t longDistance = found > 0 ? candidates_[found - 1].distance : 0;
    if (longLength > 0 && !state.CanCode(longLength, longDistance)) longLength = 0;
    for (int k = 0; k < lz::kRepDistances; ++k) {
      if (repLengths[k] >= 2 && repLengths[k] >= longLength) {
        longLength = repLengths[k];
        longDistance = state.distances[k];
      }
    }
    if (longLength >= nice) {
      nodes[cur + longLength] = Node{0, cur, longLength, longDistance, {}};
      forcedEnd = cur + longLength;
      break;
    }

    uint32_t base = node.price;
    relax(cur + 1, base + prices.Literal(*At(p)), 0, 0);
    for (int k = 0; k < lz::kRepDistances; ++k) {
      for (uint32_t length = 2; length <= repLengths[k]; ++length) {
        relax(cur + length, base + prices.RepMatch(state, k, length), length, state.distances[k]);
      }
    }
    uint32_t shorter = 1;
    for (int i = 0; i < found; ++i) {
      const MatchCandidate& c = candidates_[i];
      if (state.Find(c.distance) < 0) {
        uint32_t length = shorter + 1;
        if (length == 2) {
          if (c.distance <= lz::kMaxShortDistance) {
            relax(cur + 2, base + prices.Match(state, 2, c.distance), 2, c.distance);
          }
          ++length;
        }
        length = std::max(length, 3 + lz::LengthBonus(c.distance));
        uint32_t distancePart = base + prices.DistancePart(c.distance);
        for (; length <= c.length; ++length) {
          relax(cur + length, prices.NewMatch(length, c.distance, distancePart), length, c.distance);
        }
      }
      shorter = c.length;
    }
    ++cur;
    if (cur >= lastNode || cur >= kOptimalSpan || pos + cur >= range.end) break;
  }

  uint32_t end = forcedEnd != 0 ? forcedEnd : cur;
  path_.clear();
  for (uint32_t at = end; at != 0; at = nodes[at].from) {
    path_.push_back({nodes[at].length, nodes[at].distance});
  }
  uint32_t p = pos;
  for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
    Emit(p, it->length, it->value, reps, tokens);
    p += it->length != 0 ? it->length : 1;
    misses_ = it->length != 0 ? 0 : misses_ + 1;
  }
  InsertUpTo(p, range.end);
  return p;
}
