// A reader of PCL XL streams (little-endian binding) for the tests, written
// from the stream format alone: it splits a stream into operators with their
// attributes and embedded data, and checks that the operators nest as the
// format requires. It shares no code with the writer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pclxl::test {

struct XlValue
{
    std::uint8_t tag = 0;            // data-type tag
    std::vector<double> numbers;     // elements: 1 scalar, 2 xy, 4 box, n array
    std::vector<std::uint8_t> bytes; // a ubyte array's elements as bytes
};

struct XlOperator
{
    std::uint8_t code = 0;
    std::vector<std::pair<std::uint8_t, XlValue>> attrs; // in stream order
    std::vector<std::uint8_t> data;                      // embedded data after it
    bool hasData = false;

    const XlValue* Attr(std::uint8_t id) const;
    double Number(std::uint8_t id, std::size_t i = 0) const; // -1e300 when absent
};

// Splits the stream. False with *err set at the first byte that breaks the
// grammar (unknown tag or operator, value without attribute id, attribute
// without value, data where no operator reads it, short input).
bool Tokenize(const std::vector<std::uint8_t>& stream, std::vector<XlOperator>* ops,
              std::string* err);

// Checks nesting and references: sessions, pages, font headers, characters
// and images open and close in order; path segments only inside a path that
// ends in PaintPath or a clip; SetFont names a downloaded font; Text only
// with a font set; data lengths match the attributes that announce them.
bool Validate(const std::vector<XlOperator>& ops, std::string* err);

// Operator names for messages and sequence checks ("NewPath", ...).
std::string OperatorName(std::uint8_t code);
// The operator names of ops joined by spaces.
std::string Sequence(const std::vector<XlOperator>& ops);

} // namespace pclxl::test
