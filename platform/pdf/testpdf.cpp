/*
 * Builds small PDF files from plain page descriptions through qpdf's object interface. For each
 * TestPage it puts together a resource dictionary and a content stream as text, then appends a
 * page object to one in-memory document, which goes to disk after the last page. LabelledPages
 * prepares descriptions that a caller can adjust before passing them on.
 */
#include "platform/pdf/testpdf.h"

#include "platform/pdf/pdfdocument.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

namespace vx::pdf {

void WriteTestPdf(const std::string& path, const std::vector<TestPage>& pages)
{
    try {
        QPDF q;
        q.emptyPDF();
        // The pages share this one indirect font object by reference. Helvetica is one of the
        // standard PDF fonts, so no font file is embedded.
        QPDFObjectHandle font = q.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        for (const TestPage& p : pages) {
            std::string content;
            QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
            QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
            fonts.replaceKey("/F1", font);
            res.replaceKey("/Font", fonts);
            const std::string w = QUtil::double_to_string(p.width, 2);
            const std::string h = QUtil::double_to_string(p.height, 2);
            // Later content paints over earlier, so the white fill must come first. It leaves
            // white as the fill colour, which is why the parts below set 0 g again.
            if (p.whiteFill)
                content += "1 g 0 0 " + w + " " + h + " re f\n";
            if (p.markOpacity > 0) {
                // /ca is the fill opacity; q and Q keep it from reaching the squares and the
                // label. On a 612 x 792 page the mark's lower left corner is (270, 360).
                res.replaceKey("/ExtGState",
                               QPDFObjectHandle::parse("<< /GS1 << /ca " +
                                                       QUtil::double_to_string(p.markOpacity, 4) +
                                                       " /CA 1 >> >>"));
                content += "q /GS1 gs 0 g " + QUtil::double_to_string(p.width / 2 - 36, 2) + " " +
                           QUtil::double_to_string(p.height / 2 - 36, 2) + " 72 72 re f Q\n";
            }
            for (int k = 0; k < p.squares; ++k) {
                const double x = 72 + (k % 5) * 48.0;
                // The re operator takes the lower left corner, hence the extra 24. On a page 792
                // high, k = 6 gives x = 120 and y = 648: second row, second column.
                const double y = p.height - 72 - 24 - (k / 5) * 48.0;
                content += "0 g " + QUtil::double_to_string(x, 2) + " " +
                           QUtil::double_to_string(y, 2) + " 24 24 re f\n";
            }
            // The label goes into the PDF string unescaped, so it must not hold backslashes or
            // unbalanced parentheses.
            if (!p.label.empty())
                content += "BT 0 g /F1 24 Tf 36 " + QUtil::double_to_string(p.height - 60, 2) +
                           " Td (" + p.label + ") Tj ET\n";
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(
                                             QPDFObjectHandle::Rectangle(0, 0, p.width, p.height)));
            page.replaceKey("/Resources", res);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, content));
            // No rotation is the PDF default, so the key is left out for 0.
            if (p.rotate)
                page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(p.rotate));
            // The false argument appends the page at the end, which keeps the order of the vector.
            QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)),
                                              false);
        }
        QPDFWriter wr(q, path.c_str());
        wr.write();
    } catch (const std::exception& e) {
        // qpdf's own exceptions derive from std::exception, so they too reach the caller as
        // PdfError.
        throw PdfError(std::string("cannot write test PDF: ") + e.what());
    }
}

std::vector<TestPage> LabelledPages(int count, double width, double height)
{
    std::vector<TestPage> pages;
    // Counts from 1, so the page at index 0 is labelled P1; a count of zero or less gives an empty
    // vector.
    for (int i = 1; i <= count; ++i) {
        TestPage p;
        p.width = width;
        p.height = height;
        p.label = "P" + std::to_string(i);
        pages.push_back(p);
    }
    return pages;
}

} // namespace vx::pdf
