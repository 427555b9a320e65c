// Small PDF files built in code for the render tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdirender::testpdf {

// A PDF whose object n (from 1) is objects[n - 1] (the text between
// "n 0 obj" and "endobj"); object 1 must be the catalog.
std::vector<std::uint8_t> Build(const std::vector<std::string>& objects);

// A stream object's text for the given dictionary entries and data.
std::string Stream(const std::string& data, const std::string& dictEntries = "");

struct PageSource
{
    float width = 612, height = 792;
    std::string content;            // page content stream
    std::string resources = "<<>>"; // resource dictionary
    std::string pageEntries;        // more entries of the page dictionary
    std::vector<std::string> extra; // objects 5, 6, ... (annotations, forms)
};
// Objects: 1 catalog, 2 pages, 3 page, 4 content, then src.extra.
std::vector<std::uint8_t> OnePage(const PageSource& src);

// The same document saved with AES encryption and a user password.
std::vector<std::uint8_t> Encrypt(const std::vector<std::uint8_t>& pdf, const char* userPassword);

} // namespace gdirender::testpdf
