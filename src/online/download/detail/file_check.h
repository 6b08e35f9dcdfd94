// Digests of a file, the size of a file on disk, and whether a file reads
// back as the kind its name says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "online/detail/hash.h"

namespace online::detail {

// The digest of a whole file, read in blocks; "" when it cannot be read.
std::string file_digest(std::string_view path, Hash::Kind kind);
// SHA-1 of a whole file; "" when it cannot be read.
std::string file_sha1(std::string_view path);

// Size of a file, -1 when it does not exist or is a folder.
int64_t file_size(std::string_view path);

// True when `text` is 40 hexadecimal digits.
bool is_sha1_text(std::string_view text);

// True when `bytes` (UTF-8, a byte-order mark allowed) is one whole JSON
// text by the standard's grammar: an object or a list, nested at most 1000
// deep, followed by nothing but blanks. A body cut short never is (what it
// opened is not closed), nor one with NUL bytes, a second document or
// anything else after its end. Costs no memory beyond the text.
bool text_reads_as_json(std::string_view bytes);
// True when `bytes` is a well-formed XML document: one root element, every
// tag closed in order, quoted attributes, comments, CDATA sections and
// processing instructions closed, nothing but space and markup after the
// root. No document type is checked against.
bool text_reads_as_xml(std::string_view bytes);
// The same for a file; false when it cannot be read or holds more than
// `max_bytes` (its kind's cap: nothing past it is read). An XML file is
// read up to 64 MB.
bool file_reads_as_json(std::string_view path, uint64_t max_bytes);
bool file_reads_as_xml(std::string_view path);

// Lower-case copy (ASCII only).
std::string lower(std::string_view text);

}  // namespace online::detail
