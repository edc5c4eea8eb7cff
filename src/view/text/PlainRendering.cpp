/*
 * Both branches end in HtmlToPlain; a plain text takes a detour through a temporary HTML copy,
 * freed here, whose terminator bounds the second call.
 */
#include "view/text/PlainRendering.h"

#include "platform/Memory.h"
#include "view/text/BoundedText.h"
#include "view/text/HtmlToPlain.h"
#include "view/text/LooksLikeHtml.h"
#include "view/text/PlainToHtml.h"

char* RenderForPlainPane(const char* text, size_t length) {
  length = BoundedLength(text, length);
  if (LooksLikeHtml(text, length)) return HtmlToPlain(text, length);
  char* html = PlainToHtml(text, length);
  if (html == nullptr) return nullptr;
  char* plain = HtmlToPlain(html, SIZE_MAX);
  Free(html);
  return plain;
}
