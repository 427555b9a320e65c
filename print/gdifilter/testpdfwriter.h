// Small PDF files written in code for the tests of the filter and its render
// library: the file frame (header, objects, cross-reference table, trailer).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace gdi::test {

// A PDF whose object n (from 1) is objects[n - 1] (the text between
// "n 0 obj" and "endobj"); object 1 must be the catalog. `header` is the
// text before the first object (version line and comments).
inline std::string BuildPdf(const std::vector<std::string>& objects,
                            const std::string& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")
{
    std::string out = header;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A stream object's text for the given dictionary entries and data.
inline std::string PdfStream(const std::string& data, const std::string& dictEntries = "")
{
    return "<< /Length " + std::to_string(data.size()) + " " + dictEntries + " >>\nstream\n" +
           data + "\nendstream";
}

} // namespace gdi::test
