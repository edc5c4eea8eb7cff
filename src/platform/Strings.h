// Strings, character sets and the lead-byte table.
// The programs' 8-bit text is UTF-8 on every system: on Windows the backend hands the system
// UTF-16 through the W functions, so that no name or text is squeezed through the ANSI code page.
// (The names below that say "Ansi" convert that text; the ANSI code page itself only reads old
// 8-bit texts that publishers stored, see StoredText.h.) Archive names arrive in the OEM code page
// (CP437 on POSIX); 16-bit text is UTF-16.
#pragma once

#include <cstdarg>
#include "platform/Types.h"

// ---- Character sets ----------------------------------------------------------
// Conversions between UTF-16 and the 8-bit text; false when the destination is too small or the
// text cannot be converted. The destination is terminated on success.
bool ToNarrow(const wchar16* src, char* dst, size_t capacityBytes);
bool ToWide(const char* src, wchar16* dst, size_t capacityUnits);
// Decodes UTF-8 until the terminator or the first malformed sequence; always terminates.
void Utf8ToWide(const char* src, wchar16* dst, size_t capacityUnits);
// Little-endian byte pairs to and from 16-bit units; both stop after a zero unit.
uint8_t* WideToBytes(const wchar16* src, uint8_t* dst, size_t maxUnits);
wchar16* BytesToWide(const uint8_t* src, wchar16* dst, size_t maxUnits);
// OEM <-> ANSI, usable in place (src may equal dst). Buffers are at most 1024 bytes.
void OemToAnsi(const char* src, char* dst);
void AnsiToOem(const char* src, char* dst);
// Converts into one shared 1024-byte buffer, overwritten by each call.
const char* OemToAnsiShared(const char* src);
unsigned char UpperOem(unsigned char c);
bool IsPlainAscii(const char* s);
bool IsPlainAsciiW(const wchar16* s);
const wchar16* WideOrEmpty(const wchar16* s);

// ---- Double-byte stepping ----------------------------------------------------
void BuildLeadByteTable();
bool IsLeadByte(unsigned char c);
char* NextChar(const char* p);
char* FindCharMb(const char* s, int c);
char* FindLastCharMb(const char* s, int c);

// ---- Comparison, numbers, formatting, platform ----------------------------------
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);
uint32_t ReadDecimal(const char* s);
uint32_t ReadDecimalW(const wchar16* s);
// printf-style formatting (%s, %d, %u, %x, ...) into a buffer of `capacity` bytes, always terminated.
int Format(char* dst, size_t capacity, const char* format, ...);
int FormatV(char* dst, size_t capacity, const char* format, va_list args);
uint32_t TickCount();
// Major version on NT-family systems, 0 elsewhere. The POSIX backend answers as NT so wide names
// are used.
uint32_t NtVersion();

// ---- Plain helpers -------------------------------------------------------------
// The equality helpers return 0 when equal and -1 on any difference.
size_t StrLen(const char* s);
size_t StrLenW(const wchar16* s);
char* StrCopy(char* dst, const char* src);
wchar16* StrCopyW(wchar16* dst, const wchar16* src);
// Copies at most n units, stops after the terminator; neither pads nor terminates at n.
char* StrCopyN(char* dst, const char* src, size_t n);
// Copies at least one unit.
wchar16* StrCopyNW(wchar16* dst, const wchar16* src, size_t n);
char* StrAppend(char* dst, const char* src);
wchar16* StrAppendW(wchar16* dst, const wchar16* src);
char* StrFind(const char* s, int c);           // null for c == 0
char* StrFindLast(const char* s, int c);       // null for c == 0
wchar16* StrFindW(const wchar16* s, wchar16 c);
wchar16* StrFindLastW(const wchar16* s, wchar16 c);
char* StrFindAny(const char* s, const char* set);
wchar16* StrFindAnyW(const wchar16* s, const wchar16* set);
int StrEqual(const char* a, const char* b);                  // 0 or -1
int StrEqualN(const char* a, const char* b, size_t n);       // 0 or -1
int StrEqualW(const wchar16* a, const wchar16* b);           // 0 or -1
int MemEqual(const void* a, const void* b, size_t n);        // 0 or -1
void MemFill(void* dst, int value, size_t n);
void MemCopy(void* dst, const void* src, size_t n);
void MemMove(void* dst, const void* src, size_t n);
// Fills with zeros in a way the compiler may not drop (for passwords and keys).
void SecureWipe(void* dst, size_t n);
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
