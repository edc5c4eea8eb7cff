/*
 * Writes a number in decimal by collecting its digits backwards and emitting them in reverse, with
 * separators where they fit.
 */
#include "host/NumberFormat.h"

#include "platform/Environment.h"

void FormatNumber(uint64_t value, char* out, size_t size) {
  if (size == 0) return;
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  // digits[] holds them least significant first.
  size_t separators = (count - 1) / 3;
  // 1234567 has 7 digits and 2 separators, so grouping needs a size of at least 10 with the
  // terminator.
  bool grouped = count + separators < size;
  char separator = ThousandsSeparator();
  size_t used = 0;
  for (size_t i = count; i-- > 0 && used + 1 < size;) {
    out[used++] = digits[i];
    if (grouped && i > 0 && i % 3 == 0) out[used++] = separator;
  }
  out[used] = 0;
}
