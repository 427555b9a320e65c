// The printer stream of a fixed set of documents, PPDs and options, checked
// against the SHA-256 it had when it was last accepted. Any change to the
// bytes sent to the printer fails here: a change that is meant must update
// the table (run with VX_GOLDEN_PRINT=1 to list the new hashes).
//
// The two PJL values that depend on the moment and the machine (the job time
// and the host name in JOBOWNER) are blanked before hashing.
#include <gtest/gtest.h>

#include <pthread.h>
#include <csignal>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pdf/testpdf.h"
#include "print/gdifilter/filtertest_util.h"

namespace gdi {
namespace {

// Gives lower-case hex with the high half of each byte first, so 0x4f becomes "4f". The hashes in
// the case table have the same form, because the two are compared as plain strings.
std::string Sha256Hex(const std::string& data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

// Blanks the value of every "<key>" up to the end of its line.
void BlankValues(std::string* stream, const std::string& key)
{
    // The search goes on from the start of the replaced value, past the key, so the loop always
    // moves forward. "JOBOWNER=bob\r\n" becomes "JOBOWNER=-\r\n": the line ending stays, an empty
    // value also turns into "-", and a value without a line ending runs to the end of the stream.
    for (std::size_t at = 0; (at = stream->find(key, at)) != std::string::npos;) {
        at += key.size();
        std::size_t end = at;
        while (end < stream->size() && (*stream)[end] != '\n' && (*stream)[end] != '\r')
            ++end;
        stream->replace(at, end - at, "-");
    }
}

// The environment variable wins over the path compiled in, so a built test can be pointed at a
// source tree elsewhere.
std::string SourcePath(const std::string& relative)
{
    const char* source = std::getenv("VX_SOURCE_DIR");
    return std::string(source ? source : VX_TEST_SOURCE_DIR) + "/" + relative;
}

// Reads in binary mode, as PDF data must stay byte for byte. A file that cannot be opened gives an
// empty string and no error here.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the documents ---------------------------------------------------------

std::string ImageXObject(int w, int h, int components)
{
    // Samples go row by row with the components of a pixel side by side and no row padding, so 97
    // x 61 gray is 5917 bytes and 40 x 40 colour is 4800. The value depends only on the position:
    // with w = 40, x = 10, y = 2, c = 1 it is 63 ^ 10 ^ 80 = 101. The mask keeps the low byte once
    // y * 5 passes 255.
    std::string data;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                data += char(((x * 255 / w) ^ (y * 5) ^ (c * 80)) & 255);
    // One component means gray and any other count is labelled RGB, so callers must pass 1 or 3
    // for the data to match its dictionary.
    return test::PdfStream(data, "/Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                                     " /Height " + std::to_string(h) + " /ColorSpace " +
                                     (components == 1 ? "/DeviceGray" : "/DeviceRGB") +
                                     " /BitsPerComponent 8");
}

// A page of two images: a gray gradient and a colour one.
std::string ImagePdf()
{
    // An image fills the unit square, so each matrix gives its size and place in points: the first
    // covers y 480 to 780, the second y 100 to 400, and they do not overlap.
    const std::string content = "q 400 0 0 300 90 480 cm /Im1 Do Q\n"
                                "q 300 0 0 300 140 100 cm /Im2 Do Q\n";
    // References count the list entries from 1, so 5 0 R is the gray image and 6 0 R the colour
    // one. An entry inserted in the middle means renumbering the references after it.
    return test::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
         "/Resources << /XObject << /Im1 5 0 R /Im2 6 0 R >> >> >>",
         test::PdfStream(content), ImageXObject(97, 61, 1), ImageXObject(40, 40, 3)});
}

// Transparency: constant alpha, a soft mask over a group, a blend mode, and a
// colour shading under them.
std::string TransparencyPdf()
{
    // The painting order matters: the shading is the backdrop that the later shapes blend with,
    // and the red square multiplies over the masked form it partly covers. Each q/Q pair confines
    // its graphics state, so the last thin bar is painted opaque.
    const std::string content = "q /Sh0 sh Q\n"
                                "q /A1 gs 0 0 1 rg 60 500 300 250 re f Q\n"
                                "q /A2 gs /Fm1 Do Q\n"
                                "q /A3 gs 1 0 0 rg 200 200 250 250 re f Q\n"
                                "0 g 60 60 m 535 60 l 535 62 l 60 62 l f\n";
    const std::string form = test::PdfStream(
        "0 g 100 300 200 200 re f 0.3 g 250 350 200 200 re f",
        "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /CS "
        "/DeviceRGB >>");
    // The mask is a gray ramp from 0 at x = 0 to 1 at x = 595. Used as a luminosity mask, it lets
    // the form fade in from left to right, about half visible in the middle of the page.
    const std::string maskForm = test::PdfStream(
        "/Sh1 sh", "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency "
                   "/CS /DeviceGray >> /Resources << /Shading << /Sh1 << /ShadingType 2 "
                   "/ColorSpace /DeviceGray /Coords [0 0 595 0] /Function << /FunctionType 2 "
                   "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>");
    return test::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
         "/Group << /S /Transparency /CS /DeviceRGB >> "
         "/Resources << /ExtGState << /A1 << /ca 0.5 >> /A2 << /SMask << /Type /Mask /S "
         "/Luminosity /G 6 0 R >> >> /A3 << /ca 0.7 /BM /Multiply >> >> "
         "/XObject << /Fm1 5 0 R >> /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB "
         "/Coords [0 0 0 842] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0.6] "
         "/C1 [0.6 0.8 1] /N 1 >> >> >> >> >>",
         test::PdfStream(content), form, maskForm});
}

// Text in the standard fonts at several sizes, strokes and curves, on Letter.
std::string TextPdf()
{
    std::string content = "BT /F1 36 Tf 60 700 Td (Golden page) Tj ET\n";
    // Fonts alternate while size and position step: i = 0 gives F1 at 6 points on y = 650, i = 11
    // gives F2 at 28 points on y = 210.
    for (int i = 0; i < 12; ++i)
        content += "BT /F" + std::to_string(1 + i % 2) + " " + std::to_string(6 + 2 * i) +
                   " Tf 60 " + std::to_string(650 - 40 * i) +
                   " Td (The quick brown fox jumps over the lazy dog 0123456789) Tj ET\n";
    content += "0.25 w 0 G 50 40 m 300 200 400 20 560 180 c S\n"
               "3 w 0.5 G 50 30 m 560 30 l S\n";
    return test::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
         "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
         "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >> >>",
         test::PdfStream(content)});
}

// Three marked A4 pages and a landscape one (turns, duplex, copies).
std::string MarkedPdf()
{
    std::vector<test::PdfPageDesc> pages = test::MarkedPages(3);
    // The mark must be computed from this page's own height: 595 - 20 - 100 puts its lower edge at
    // 475. With 842 it would start at 722, above the page.
    pages.push_back({842, 595, test::CornerMark(595)});
    return test::MakePdf(pages);
}

// One row of the table: the inputs of a single filter run and the hash its blanked stream must
// have.
struct Case
{
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* document; // key of the document table
    const char* ppd;      // file under print/gdifilter/ppd
    // Space-separated NAME=value pairs handed to the filter as one argument; empty for a run
    // without options.
    const char* options;
    int copies;
    const char* hash;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Failures then show the case name instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// "Small" in a case name goes with this PPD, "Other" with the next one.
const char* const kSmallPpd = "Varnix_KS785-N.ppd";
const char* const kKR8555Ppd = "Varnix_KR8555.ppd";

// clang-format off
const Case kCases[] = {
    {"SampleSmall",          "sample",       kSmallPpd,  "",                                 1, "4614389f0054f33dc053a1dedd200cdc9231efb764517be7e2a121ac2819b4c5"},
    {"SampleSmall1200",      "sample",       kSmallPpd,  "DPI1200=True",                     1, "1534755117b47fad78e74cd3223be25fbfab308574b96cab30c585d76a1b77e0"},
    {"SampleOther",          "sample",       kKR8555Ppd, "",                                 1, "2ae3a217ea9e09977574fd2fb9cdf2261000f3a1abb7c2fb78ac41afb579f33d"},
    {"ImageSmall",           "image",        kSmallPpd,  "",                                 1, "a5c23fb457ec9de814264967a0e020cb5b640a69ebf25eea3f31291fe5933b88"},
    {"ImageSmall1200",       "image",        kSmallPpd,  "DPI1200=True",                     1, "d35c76923d18a96e509946a5e2e8107d29cd31457e4a5c9c02341dceb762cd6d"},
    {"ImageOther",           "image",        kKR8555Ppd, "Density=3",                        1, "32639b02a1760fc96057ed25489ac2efa1c0b800e28c80848c6de5923df992d1"},
    {"TransparencySmall",    "transparency", kSmallPpd,  "",                                 1, "dd0d5fa90eda0abe4c48a276a2d4ccae84105cd4e4879dd2d1b01b80419dfff8"},
    {"TransparencySmall1200","transparency", kSmallPpd,  "DPI1200=True TonerMode=True",      1, "d6cf659498cc1ee399c57954f15aaa9d12c34fa14a1b30a1862623530ec08ab2"},
    {"TransparencyOther",    "transparency", kKR8555Ppd, "",                                 1, "452d2f20e811be5533e4a06f63d26b540b05351fe1fe84b4b2ba89f1ccacdc21"},
    {"TextLetterSmall",      "text",         kSmallPpd,  "PageSize=Letter",                  1, "96c66c2e1552c2dc0207db8c28e03e92afcc2b370c14f0e8592cfb4b984b11b9"},
    {"TextOtherNegative",    "text",         kKR8555Ppd, "PageSize=Letter NegativePrint=True", 1, "cbeea70d618f62c31d288d28efd3eb309416e5e9fe1232b8bd6586a6e4bce79c"},
    {"TestPagesSmall",       "testpages",    kSmallPpd,  "",                                 1, "2ec1693953a8d3c390876c00b544050669e6bed30ec3c02701d830b72183c774"},
    {"MarkedDuplexSmall",    "marked",       kSmallPpd,  "Duplex=DuplexNoTumble",            1, "717e9f0b4edfdbdc434b3078ae49b20c53f0bc0d88b644d3a275f190c9872643"},
    {"MarkedTumbleOther",    "marked",       kKR8555Ppd, "Duplex=DuplexTumble",              1, "c359bacc74d6e57897f5241066c0d46891b3801aa1f7794ca65faed16073b61b"},
    {"MarkedCollatedSmall",  "marked",       kSmallPpd,  "Collate=True",                     2, "f580b4fe206d582a46c1049945e928bbec278bf04d730fc22b08fb4f7636fabb"},
    {"MarkedUncollatedOther","marked",       kKR8555Ppd, "Collate=False",                    3, "601195e08dd37a8460c610bf0633dad858765d5e146c7f266f69542a9efcdfff"},
    {"MarkedLongEdgeSmall",  "marked",       kSmallPpd,  "FeedLongEdge=True ImageRotation=True", 1, "cc75a46a30ad51b9b11cb0f41fc3c28322fe27221b2de75fe44019bd6b46e2d1"},
    {"MarkedDuplex1200",     "marked",       kSmallPpd,  "DPI1200=True Duplex=DuplexNoTumble Collate=True", 2, "860b5a5c75b2d89db95ae952acfba2ca8b2c859b8e899092919279021a67a50b"},
};
// clang-format on

class Golden : public ::testing::TestWithParam<Case>
{
protected:
    // Runs once before the first case, so all cases read the same files instead of building them
    // again.
    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array,
        // not a pointer to a literal.
        char tmpl[] = "/tmp/gdigolden_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = new std::string(tmpl);
        ::mkdir((*root_ + "/in").c_str(), 0755);
        // The keys are the values of Case::document and become the file names. Only "testpages" is
        // absent, because WriteTestPdf below writes its file itself.
        const std::map<std::string, std::string> docs = {
            {"sample", ReadFile(SourcePath("print/gdifilter/samples/sample.pdf"))},
            {"image", ImagePdf()},
            {"transparency", TransparencyPdf()},
            {"text", TextPdf()},
            {"marked", MarkedPdf()},
        };
        for (const auto& [name, data] : docs)
            ASSERT_TRUE(test::WriteFile(*root_ + "/in/" + name + ".pdf", data));
        std::vector<vx::pdf::TestPage> pages = vx::pdf::LabelledPages(2);
        pages[0].squares = 7;
        pages[1].markOpacity = 0.5;
        pages[1].rotate = 90;
        vx::pdf::WriteTestPdf(*root_ + "/in/testpages.pdf", pages);
    }
    // Runs once after the last case. RemoveTree takes the whole root, so anything the filter runs
    // put under VX_ROOT or VX_NOTIFY_DIR goes with the documents.
    static void TearDownTestSuite()
    {
        // VX_GOLDEN_KEEP: the documents stay (their folder is printed), for
        // comparing renders across builds.
        if (std::getenv("VX_GOLDEN_KEEP"))
            std::printf("GOLDEN documents in %s/in\n", root_->c_str());
        else
            test::RemoveTree(*root_);
        delete root_;
        root_ = nullptr;
    }

    // Static because GoogleTest makes a new fixture object for each case; SetUpTestSuite allocates
    // it and TearDownTestSuite frees it.
    static std::string* root_;
};
std::string* Golden::root_ = nullptr;

// Runs the real filter program as a child process on one prepared document, blanks the changing
// values in its output and compares the hash with the table.
TEST_P(Golden, PrinterStreamIsUnchanged)
{
    const Case& c = GetParam();
    const std::string pdf = *root_ + "/in/" + c.document + ".pdf";
    const std::vector<std::string> env = {
        "PPD=" + SourcePath(std::string("print/gdifilter/ppd/") + c.ppd),
        "PRINTER=golden",
        "FINAL_CONTENT_TYPE=application/vnd.cups-pdf",
        "VX_ROOT=" + *root_,
        "VX_NOTIFY_DIR=" + *root_ + "/notify",
        "TMPDIR=" + *root_ + "/in"};
    // The keep-alive of the models outside the small-office group writes two
    // zero bytes whenever a job outlasts its 10-second period, which a slow
    // sanitised build on a busy machine does. The filter inherits this
    // thread's blocked SIGALRM, so its stream holds only what the job wrote.
    sigset_t alarm, old;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    // RunProgram passes no spawn attributes, so the child starts with the mask of this thread; the
    // signal must therefore be blocked before the call.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarm, &old), 0);
    // The arguments follow the CUPS filter order: job, user, title, copies, options, file.
    // RunProgram puts the program name in front. As the document comes by path, the input is left
    // empty and the child's standard input is closed at once.
    const test::RunResult r = test::RunProgram(
        test::BesideTest("gdifilter"),
        {"42", "alice", "golden.pdf", std::to_string(c.copies), c.options, pdf}, env);
    // Restored before the status check, since a failed ASSERT leaves the test at once and would
    // keep SIGALRM blocked for the cases that follow.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string stream = r.out;
    // The whole value is replaced, so a host name of another length does not change the hash
    // either.
    BlankValues(&stream, "@PJL JOBTIME=");
    BlankValues(&stream, "JOBOWNER=");
    const std::string hash = Sha256Hex(stream);
    // Printed before the comparison, so the new hash is listed for a failing case too. The byte
    // count is that of the untouched output, not of the blanked copy.
    if (std::getenv("VX_GOLDEN_PRINT"))
        std::printf("GOLDEN %s %s %zu\n", c.name, hash.c_str(), r.out.size());
    EXPECT_EQ(hash, c.hash) << c.name << ": " << r.out.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Documents, Golden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Names each test after its row, as in
                             // Documents/Golden.PrinterStreamIsUnchanged/SampleSmall, so a single
                             // case can be picked with a test filter.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace gdi
