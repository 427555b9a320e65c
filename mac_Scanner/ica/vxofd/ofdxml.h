// The XML parts of an OFD package and the numbers in them, as plain text
// builders. Every part is UTF-8, indented by tabs, its lines ended by line
// feeds except the last, which has none.
//
// Identifiers for n pages and page index j (from 0): image resource j+1,
// page n+1+j, layer of page j 2n+1+2j, image object of page j 2n+2+2j;
// MaxUnitID is written as 4n+1.
#pragma once

#include "mac_Scanner/ica/vxofd/vxofd.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxofd {

// The namespace name that the 2016 OFD standard fixes for its elements.
inline constexpr char kNamespace[] = "http://www.ofdspec.org/2016";
// The longest escaped text, in bytes.
constexpr std::size_t kMaxEscaped = 255;

// Text for the document information: the ASCII punctuation characters
// (codes 33-47, 58-64, 91-96, 123-126) become "&quot;", "&amp;", "&lt;",
// "&gt;" or a decimal character reference ("-" is "&#45;"); other bytes are
// copied. Characters XML cannot carry (control characters other than tab,
// line feed and carriage return) are left out, and bytes that are not UTF-8
// become U+FFFD, so the part stays well-formed. The result is the longest
// such prefix of at most kMaxEscaped bytes: a reference or a multi-byte
// character is never cut in two.
std::string EscapeText(std::string_view text);

// The number of characters of UTF-8 text (a byte that is not UTF-8 counts
// as one).
std::size_t CharacterCount(std::string_view text);

using Uuid = std::array<std::uint8_t, 16>;
// The document identifier: four fields of 10 characters, each the first 32
// bits (big-endian) of one UUID as upper-case hexadecimal right-aligned with
// blanks, in the order given. 40 characters.
std::string DocId(const std::array<Uuid, 4>& uuids);
// DocId of four fresh UUIDs: from libuuid's default generator, its random
// one and its two time-based ones, in that order. For a time-based UUID the
// first 32 bits are the low part of its time stamp, the part that changes
// from one call to the next.
std::string NewDocId();

// Whole millimetres of a length in pixels, truncated (a resolution of 0
// counts as 300).
long long Millimetres(int pixels, int resolution);

// OFD.xml. Without info, the author, title, subject and keyword lines are
// left out. The texts of info are escaped here.
std::string EntryXml(std::string_view docId, const OfdDocInfo* info);
// Doc_0/DocumentRes.xml: one media entry per page ("<j>.jpeg" or "<j>.tif").
std::string DocumentResXml(const OfdPage* pages, int pageCount);
// Doc_0/Pages/Page_<j>/Content.xml: the page's image over the page box of
// widthMm x heightMm.
std::string ContentXml(int pageIndex, int pageCount, long long widthMm, long long heightMm);
// Doc_0/Document.xml.
std::string DocumentXml(int pageCount);

// The media file of page j inside Doc_0/Res: "<j>.jpeg" for JPEG, "<j>.tif"
// for TIFF.
std::string MediaFile(const OfdPage& page, int pageIndex);

} // namespace vxofd
