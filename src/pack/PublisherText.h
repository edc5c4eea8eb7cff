// How the maker stores the texts a publisher writes: the installation script (-z) and the
// message block (-sfxmsg), saved by whatever editor, in UTF-8, UTF-16 or an 8-bit code page.
#pragma once

#include "platform/Memory.h"
#include "platform/Types.h"

// The comment's payload for `file` into `payload`; true when it is UTF-16 (little-endian, without
// a byte-order mark), which the comment block's flag then says. A script saved as UTF-8 (with a
// byte-order mark or without) or as UTF-16 (with its mark) becomes a UTF-16 comment, which every
// module reads as written, whatever code page the machine it runs on has. A file in ASCII, or in
// some 8-bit code page, is stored as it stands, as it always was.
bool StoredCommentOf(const DynArray<uint8_t>& file, DynArray<uint8_t>& payload);

// The message block's stored text for `file`, in place. The block is 8-bit text that ends at its
// first zero byte, so UTF-16 cannot be stored in it: a file saved as UTF-16 becomes UTF-8, and a
// UTF-8 file loses its byte-order mark (which would stand before the block's marker). The module
// reads a block that is valid UTF-8 as UTF-8, any other in the ANSI code page.
void StoredMessageBlockOf(DynArray<uint8_t>& file);
