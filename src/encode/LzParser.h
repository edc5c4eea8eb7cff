// Splits the input into literals and matches. Three strategies share the match finder:
// greedy (take the best item at each position), lazy (look one or two positions ahead before
// committing to a match) and optimal (a shortest-path search over the next few thousand
// positions, priced with the code lengths of the previous block).
#pragma once

#include <cstdint>
#include <vector>

#include "encode/LzBlockCoder.h"
#include "encode/LzSymbols.h"
#include "encode/MatchFinder.h"

enum class LzStrategy { kGreedy, kLazy, kOptimal };

struct LzParserConfig {
  LzStrategy strategy;
  int lazySteps;  // lazy: how many positions ahead a better match is looked for
  MatchFinderConfig finder;
};

// What the parser works on: stream positions [pos, limit) are to be parsed, bytes up to `end`
// may be matched (at least lz::kMaxMatch beyond `limit` unless `end` is the file's end), and
// no match may reach before `historyStart`.
struct LzParseRange {
  uint32_t limit;
  uint32_t end;
  uint32_t historyStart;
};

class LzParser {
 public:
  // Positions the optimal search looks ahead; the caller keeps this much plus a match of data
  // beyond `limit` until the file ends.
  static constexpr uint32_t kOptimalSpan = 4096;
  static constexpr uint32_t kLookahead = kOptimalSpan + lz::kMaxMatch + 8;

  bool Init(const LzParserConfig& config);
  void SetData(const uint8_t* data, uint32_t dataBase);
  // Forgets the run of match-less positions: each file starts searching every position.
  void StartFile() {
    misses_ = 0;
    justSkipped_ = false;
  }
  // Moves every stream position down by `amount` (see MatchFinder::Rebase); call SetData after.
  void Rebase(uint32_t amount, uint32_t keepFrom) {
    finder_.Rebase(amount, keepFrom);
    inserted_ -= amount;
  }

  // Parses from `pos` until `range.limit` or until `tokens` holds `maxTokens` (it may overshoot
  // by one search's worth). `reps` is the state after the tokens so far and is kept current.
  // Returns the position after the last token.
  uint32_t Parse(uint32_t pos, const LzParseRange& range, const LzPrices& prices,
                 lz::RepState& reps, std::vector<LzToken>& tokens, size_t maxTokens);

 private:
  struct Choice {
    uint32_t length;  // 0: no match worth taking
    uint32_t distance;
    int32_t gain;     // bits saved against coding the bytes as literals
  };
  struct Node {
    uint32_t price;
    uint32_t from;
    uint32_t length;
    uint32_t distance;
    lz::RepState reps;
  };

  const uint8_t* At(uint32_t pos) const { return data_ + (pos - dataBase_); }
  // Searches `pos` (entering it into the finder) and picks the item with the largest gain.
  Choice BestAt(uint32_t pos, const LzParseRange& range, const LzPrices& prices,
                const lz::RepState& reps);
  // Lengths of the matches at the four repeated distances.
  void RepLengths(uint32_t pos, uint32_t maxLength, uint32_t historyStart,
                  const lz::RepState& reps, uint32_t* lengths) const;
  void InsertUpTo(uint32_t pos, uint32_t end);
  // Emits a run of literals unsearched when matches have been absent for long; false if not.
  bool SkipLiterals(uint32_t& pos, const LzParseRange& range, std::vector<LzToken>& tokens);
  uint32_t ParseGreedy(uint32_t pos, const LzParseRange& range, const LzPrices& prices,
                       lz::RepState& reps, std::vector<LzToken>& tokens, size_t maxTokens);
  uint32_t ParseOptimal(uint32_t pos, const LzParseRange& range, const LzPrices& prices,
                        lz::RepState& reps, std::vector<LzToken>& tokens);
  void Emit(uint32_t pos, uint32_t length, uint32_t distance, lz::RepState& reps,
            std::vector<LzToken>& tokens) const;

  LzParserConfig config_ = {};
  MatchFinder finder_;
  const uint8_t* data_ = nullptr;
  uint32_t dataBase_ = 0;
  uint32_t inserted_ = 0;  // positions below this are in the finder (or were passed over)
  uint32_t historyStart_ = 0;  // of the current Parse call
  uint32_t misses_ = 0;        // positions in a row without a match
  bool justSkipped_ = false;
  MatchCandidate candidates_[MatchFinder::kMaxCandidates];
  std::vector<Node> nodes_;
  std::vector<LzToken> path_;
};
