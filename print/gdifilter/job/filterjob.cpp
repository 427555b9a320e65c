#include "print/gdifilter/job/filterjob.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <exception>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "platform/base/saturate.h"
#include "platform/notify/notify.h"
#include "print/gdifilter/stream/gdicommand.h"
#include "print/gdifilter/common/bandthreads.h"
#include "print/gdifilter/common/bufferpool.h"
#include "print/gdifilter/common/logf.h"
#include "print/gdifilter/job/jobcache.h"
#include "print/gdifilter/job/jobopts.h"
#include "print/gdifilter/stream/jobstate.h"
#include "print/gdifilter/raster/monocolor.h"
#include "print/gdifilter/job/papertable.h"
#include "print/gdifilter/render/pdfpage.h"
#include "print/gdifilter/render/renderpage.h"
#include "print/gdifilter/raster/rotate.h"
#include "print/gdifilter/stream/streamwriter.h"

namespace gdi {
namespace {

constexpr int kPlatform = 2; // the command set of this series

// The next page is read while a page is drawn only when that page's recorded
// calls take at most this much memory: a page of line art records 10-15 MB,
// and two of them at once stay under the peak of a larger first page, while
// two recordings of 30 MB would raise the peak by as much.
constexpr std::size_t kReadAheadAfterBytes = 16 << 20;

// Sleeps, waking early when the job is cancelled; SIGALRM does not cut it short.
void SleepSeconds(const JobState& job, int seconds)
{
    timespec left{seconds, 0};
    while ((left.tv_sec > 0 || left.tv_nsec > 0) && !job.canceled.load()) {
        timespec step{0, 100 * 1000 * 1000};
        if (left.tv_sec == 0 && left.tv_nsec < step.tv_nsec)
            step = left;
        ::nanosleep(&step, nullptr);
        left.tv_nsec -= step.tv_nsec;
        left.tv_sec -= step.tv_sec;
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000 * 1000 * 1000;
            --left.tv_sec;
        }
    }
}

// ---- small helpers --------------------------------------------------------

struct PpdClose
{
    void operator()(ppd_file_t* p) const noexcept { ppdClose(p); }
};
using PpdPtr = std::unique_ptr<ppd_file_t, PpdClose>;

// cupsParseOptions' result, freed with it.
class ParsedOptions
{
public:
    explicit ParsedOptions(const std::string& text)
    {
        count_ = cupsParseOptions(text.c_str(), 0, &opts_);
    }
    ~ParsedOptions() { cupsFreeOptions(count_, opts_); }
    ParsedOptions(const ParsedOptions&) = delete;
    ParsedOptions& operator=(const ParsedOptions&) = delete;
    int count() const { return count_; }
    cups_option_t* options() const { return opts_; }
    const char* Get(const char* name) const { return cupsGetOption(name, count_, opts_); }

private:
    int count_ = 0;
    cups_option_t* opts_ = nullptr;
};

bool ContainsNoCase(const char* hay, const char* needle)
{
    if (!hay)
        return false;
    const std::size_t n = std::strlen(needle);
    for (const char* p = hay; *p; ++p)
        if (!strncasecmp(p, needle, n))
            return true;
    return false;
}

bool Contains(const char* hay, const char* needle)
{
    return hay && std::strstr(hay, needle) != nullptr;
}

// Integer of a decimal argument; garbage and overflow read as 0.
long ArgToLong(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    return errno == ERANGE ? 0 : v;
}

// The options text for the log: the digits of a PIN ("PinNum1=4") are a
// secret and are shown as "*".
std::string HidePin(const char* options)
{
    std::string text = options ? options : "";
    for (std::size_t at = 0; (at = text.find("PinNum", at)) != std::string::npos;) {
        const std::size_t eq = text.find('=', at);
        const std::size_t end = text.find(' ', at);
        at += 6;
        if (eq == std::string::npos || (end != std::string::npos && eq > end))
            continue;
        for (std::size_t k = eq + 1; k < text.size() && text[k] != ' '; ++k)
            text[k] = '*';
    }
    return text;
}

int RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

bool InSmallOfficeLongEdgeList(const std::string& name)
{
    static const char* const kNames[] = {
        "A4",  "A5",     "B5",        "ISOB5",     "Letter",
        "16K", "Big16K", "Executive", "Statement", "DoublePostcardRotated"};
    for (const char* n : kNames)
        if (name == n)
            return true;
    return false;
}

// Paper code under long-edge feed (small-office group; code 11 -> 18 for all).
int LongEdgePaperCode(int code, bool smallOffice)
{
    if (code == 11)
        return 18;
    if (!smallOffice)
        return code;
    switch (code) {
    case 1:
        return 36;
    case 2:
        return 60;
    case 5:
        return 55;
    case 14:
        return 70;
    case 15:
        return 72;
    case 20:
        return 61;
    case 21:
        return 57;
    case 24:
        return 69;
    case 29:
        return 71;
    default:
        return code;
    }
}

// A failed encoder call: its text goes in front of the chain, the chain to the log.
void LogErrorChain(JobState& job, const char* failure)
{
    PrependErrorText(job, failure);
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> %s\n", job.errorText);
}

// The job's log while a page is being sent on the writer thread and the
// next one is already drawn: lines from any other thread are held until the
// job takes them, so the log reads as if the pages had gone one after the
// other; the writer's own lines go straight through.
class HeldLog
{
public:
    using Line = std::pair<vx::LogLevel, std::string>;

    explicit HeldLog(vx::LogFn out) : out_(std::move(out)) {}

    void Say(vx::LogLevel level, std::string_view line)
    {
        std::lock_guard<std::mutex> lock(m_);
        if (holding_ && std::this_thread::get_id() != writer_)
            held_.emplace_back(level, std::string(line));
        else
            out_(level, line);
    }
    // Holds every line but those of the thread writer.
    void Hold(std::thread::id writer)
    {
        std::lock_guard<std::mutex> lock(m_);
        holding_ = true;
        writer_ = writer;
    }
    std::size_t HeldCount()
    {
        std::lock_guard<std::mutex> lock(m_);
        return held_.size();
    }
    // Stops holding; the lines held so far, oldest first.
    std::vector<Line> Release()
    {
        std::lock_guard<std::mutex> lock(m_);
        holding_ = false;
        return std::exchange(held_, {});
    }
    // Says lines [from, to) of lines.
    void SayHeld(const std::vector<Line>& lines, std::size_t from, std::size_t to)
    {
        std::lock_guard<std::mutex> lock(m_);
        for (std::size_t i = from; i < std::min(to, lines.size()); ++i)
            out_(lines[i].first, lines[i].second);
    }

private:
    vx::LogFn out_;
    std::mutex m_;
    bool holding_ = false;
    std::thread::id writer_;
    std::vector<Line> held_;
};

// A thread of the job's own that runs one task at a time: a page's coding
// and writing while the next page is drawn. The keep-alive and the cancel
// go to the job's thread; the signals its own writes and faults raise (a
// closed pipe) act as they would on the job's thread.
class PageWriter
{
public:
    PageWriter() : thread_([this] { Loop(); }) {}
    ~PageWriter()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    std::thread::id Id() const { return thread_.get_id(); }
    // Runs task on the thread; call when no task runs.
    void Post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            task_ = std::move(task);
        }
        wake_.notify_all();
    }
    // Waits until no task runs; rethrows what the last one threw.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [this] { return !task_; });
        if (std::exception_ptr failure = std::exchange(failure_, nullptr))
            std::rethrow_exception(failure);
    }

private:
    void Loop()
    {
        gdi::TakeNoSignals({SIGPIPE, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT});
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || task_; });
            if (!task_)
                return;
            lock.unlock();
            std::exception_ptr failure;
            try {
                task_();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            task_ = nullptr;
            failure_ = failure;
            done_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, done_;
    std::function<void()> task_;
    std::exception_ptr failure_;
    bool stop_ = false;
    std::thread thread_; // last: started once the rest is made
};

// ---- the job --------------------------------------------------------------

} // namespace

class FilterJob::Run_
{
public:
    Run_(int argc, char** argv, FilterEnv env, FilterHost host)
        : argc_(argc), argv_(argv), env_(std::move(env)), host_(std::move(host)), log_(host_.log)
    {
        if (host_.log) {
            heldLog_ = std::make_shared<HeldLog>(std::move(host_.log));
            host_.log = [held = heldLog_](vx::LogLevel level, std::string_view line) {
                held->Say(level, line);
            };
        }
        job_.log = log_;
        job_.outFd = env_.outFd;
    }

    ~Run_()
    {
        // A page still being written ends first: it uses the descriptors.
        writer_.reset();
        // Whatever ended the job: the keep-alive stops and no file stays behind.
        if (host_.stopKeepAlive)
            host_.stopKeepAlive();
        CloseJobFd(&job_.tempDataFd);
        CloseJobFd(&job_.collateFd);
        CloseJobFd(&job_.oddFd);
        CloseJobFd(&job_.evenFd);
        CloseJobFd(&inputCopyFd_);
    }

    int Run();
    JobState& State() { return job_; }

private:
    int Start();
    int PageLoop();
    int EndOfJob();
    // What one page's steps hand each other, from loading to the last band.
    // Members go in the order they are made, so they are freed in reverse.
    struct PageWork
    {
        gdirender::PdfPagePtr page;
        int index = 0;                       // in the document, from 0
        int pdfW = 0, pdfH = 0;              // the page's own size, points
        int pageNo = 0;                      // 1-based, counting printed pages
        std::optional<ParsedOptions> parsed; // the job's options with the PPD defaults
        std::string pageSizeName;
        int twoBit = 0;            // 1: two bits a pixel
        int width = 0, height = 0; // the page size after clamping, points
        bool customRead = false;   // a custom size was read from the options
        float customW = 0, customH = 0;
        int areaW = 0, areaH = 0; // print area before any turn, pixels
        int paperCode = 0, marginX = 0, marginY = 0;
        int dpi = 600;
        bool longEdge = false;
        GDI_START_PAGE_PARAM pp;
        gdi::PooledBuffer out; // halftoned page, as sent (given back to the job's pool)
        std::size_t outSize = 0;
        gdirender::PdfBitmapPtr bitmap; // the rendered raster
        gdi::PooledBuffer turned;       // the raster after a quarter turn
        std::uint8_t* raster = nullptr; // 8-bit grey, imgW x imgH
        int imgW = 0, imgH = 0;
        std::size_t rasterStride = 0; // bytes from a row to the next, at least imgW
        // Rows of the raster outside [inkTop, inkBottom) are white and were
        // never written: only the ink rows are read.
        int inkTop = 0, inkBottom = 0;
        // Drawn while the page before was still written: the page record
        // waits for it (sent after the first recordLine lines held).
        bool recordWaits = false;
        std::size_t recordLine = 0;
        bool abandoned = false; // the page before failed: this one never began

        // The paper width for the end-of-page record, points.
        float WidthPt(bool small) const { return (small && customRead) ? customW : float(width); }
    };

    // One page; false leaves the loop.
    bool DoPage(int index);
    bool SetUpPage(int index, PageWork* w);
    void ReadPageOptions(PageWork* w);
    bool ChoosePaper(PageWork* w);
    void SendPageSpec(PageWork* w);
    bool MakeOutputBuffer(PageWork* w);
    bool RenderPage(PageWork* w);
    void TurnPage(PageWork* w);
    void HalftonePage(PageWork* w);
    void PackRaster(PageWork* w);
    void WhitenRaster(PageWork* w);
    void StartDocument();
    bool OpenCaches();
    void ReportKeepAlives();
    void LogLoadError(const char* why);
    // A started page that cannot be rendered: sent blank and closed, so the
    // stream stays whole; the job stops after it. Returns false.
    bool FailStartedPage(int pageNo, const GDI_START_PAGE_PARAM& pp, std::uint8_t* out,
                         std::size_t outSize, int areaW, int areaH, bool longEdge, int dpi,
                         float widthPt);
    // What a page's data and end records are made of.
    struct PageSend
    {
        int pageNo = 0;
        GDI_START_PAGE_PARAM pp;
        const std::uint8_t* data = nullptr;
        std::size_t bytes = 0;
        int imgW = 0, imgH = 0, dpi = 600;
        float widthPt = 0;
        bool duplex = false;
        std::int32_t density = 0;
    };
    PageSend MakePageSend(int pageNo, const GDI_START_PAGE_PARAM& pp, const std::uint8_t* data,
                          std::size_t bytes, int imgW, int imgH, int dpi, float widthPt);
    void SendAndEndPage(const PageSend& page);
    void StartPageOut(const GDI_START_PAGE_PARAM& pp);

    // Pages sent while the next is drawn: the state a page changes before its
    // data goes out, kept to undo it when the page before turns out to have
    // failed (the job would never have begun this one).
    struct Behind
    {
        int pageCounter = 0;
        PrntFuncInfo table{};
        bool customRotate = false;
        std::string pageError;
        bool pageErrorLogged = false;
        int keepAlivesLogged = 0;
        gdirender::HeldWarnings warnings; // the library's, of the document
    };
    bool MayWriteBehind(int index) const;
    void WriteBehind(PageWork* w);
    // Brings a page drawn while the one before was written back in step: waits
    // for that page; says the lines held meanwhile and sends the page record
    // in its place among them. False, with the page undone and its lines
    // dropped, when the page before failed.
    bool CatchUp(PageWork* w);
    // Waits for the page being written and says the lines held meanwhile;
    // false when it failed.
    bool SettleWrite();
    void StopForThePrinter();

    const char* Options() const { return argv_[5]; }
    std::int64_t& Entry(PrntFuncIndex i) { return table_[i].value; }
    bool Small() const { return job_.IsSmallOffice(); }

    int argc_;
    char** argv_;
    FilterEnv env_;
    FilterHost host_;
    const vx::LogFn& log_;
    JobState job_;
    PrntFuncInfo table_ = DefaultPrntFuncInfo();
    PpdPtr ppd_;
    gdirender::PdfDocumentPtr doc_;
    // Reads the next page while this one is drawn (several threads only).
    std::unique_ptr<gdirender::PageAhead> ahead_;
    std::string docPath_;
    std::string inputCopy_;      // a name of our copy of standard input, which has none
    int inputCopyFd_ = kNotOpen; // the copy; it goes when this closes
    int pageCount_ = 0;
    long pageLimit_ = -1;
    int copies_ = 1;
    bool collate_ = false;
    bool tumble_ = false;
    bool started_ = false; // the job header went out (first page)
    bool failed_ = false;  // the printer refused data: exit 1
    bool fatal_ = false;   // a cache could not be made: exit 1 at once
    // A page that could not be printed: the pages after it are not printed,
    // and the job ends with this as its ERROR line and exit 1.
    std::string pageError_;
    bool pageErrorLogged_ = false; // the ERROR line went out when it happened
    std::string mduplexMessage_;
    GDI_START_PAGE_PARAM lastPage_{};
    std::uint8_t densityByte_ = 0;
    // The output and turned-raster buffers, kept from page to page.
    std::shared_ptr<gdi::BufferPool> pageBuffers_ = gdi::BufferPool::Make();
    int keepAlivesLogged_ = 0;
    std::shared_ptr<HeldLog> heldLog_;
    // The page being written on writer_, its output buffer and the state
    // before the page drawn meanwhile.
    bool writing_ = false;
    gdi::PooledBuffer sending_;
    Behind behind_;
    std::unique_ptr<PageWriter> writer_; // last: its task uses the members above
};

int FilterJob::Run_::Run()
{
    if (const int rc = Start(); rc >= 0)
        return rc;
    int rc = -1;
    try {
        rc = PageLoop();
    } catch (...) {
        // The page before, still being written, comes first: when it
        // failed, the job ends with it, as it would have before this page.
        if (!writing_ || SettleWrite())
            throw;
        StopForThePrinter();
    }
    if (writing_ && !SettleWrite()) {
        StopForThePrinter();
        rc = -1;
    }
    if (rc >= 0)
        return rc;
    return EndOfJob();
}

// The start of the job; -1 to go on, else the exit status.
int FilterJob::Run_::Start()
{
    job_.writerBusy.store(1);

    const char* title = argc_ > 3 ? argv_[3] : "";
    if (std::strncmp(title, "Letter US VND Gray text Mixed 8p", 32) == 0)
        SleepSeconds(job_, 10);
    else if (std::strncmp(title, "Letter US VND Gray text 16p", 27) == 0)
        SleepSeconds(job_, 15);

    for (int i = 0; i < argc_; ++i)
        LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> argv[%d] = %s\n", i,
             i == 5 ? HidePin(argv_[i]).c_str() : argv_[i]);
    if (argc_ != 6 && argc_ != 7) {
        LogF(log_, vx::LogLevel::Error, "job-id user title copies options [file]\n");
        return 1;
    }

    job_.blankSuppressMode = GetBlankSuppressMode(Options(), log_);
    job_.getPinPrintCode = [this](const char* options, std::string* code) {
        return GetPinPrintCode(options, code, log_);
    };

    const char* finalType = env_.finalContentType;
    LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> FINAL_CONTENT_TYPE=%s\n",
         finalType ? finalType : "(not set)");
    if (ContainsNoCase(finalType, "application/vnd.cups-pdf")) {
        if (argc_ == 7) {
            docPath_ = argv_[6];
        } else if ((inputCopyFd_ = CopyInputToTempFile(job_, env_.inFd, &inputCopy_)) >= 0) {
            docPath_ = inputCopy_;
        } else if (job_.canceled.load()) {
            // Cancelled before the first page, as the page loop says it.
            LogF(log_, vx::LogLevel::Error, "No pages found!\n");
            return 1;
        }
    } else if (argc_ == 7) {
        const int fd = ::open(argv_[6], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            LogF(log_, vx::LogLevel::Error, "Unable to open raster file - %s\n",
                 std::strerror(errno));
            ::sleep(1);
            return 1;
        }
        ::close(fd);
    }

    if (!env_.printer.empty())
        vx::notify::notify_post(env_.printer.c_str());

    const char* ppdPath = env_.ppdPath.c_str();
    if (*ppdPath)
        ppd_.reset(ppdOpenFile(ppdPath));
    if (!ppd_) {
        // Every later step reads the PPD: without it the model and its options are unknown.
        LogF(log_, vx::LogLevel::Error, "Unable to open the PPD file \"%s\"\n",
             ppdPath ? ppdPath : "");
        return 1;
    }
    job_.SetModelName(ppd_->modelname ? ppd_->modelname : "");
    job_.pageCounter = 0;
    job_.colorBit = 1;

    pageLimit_ = GetIntOption(Options(), "job-impressions");

    if (Small()) {
        job_.dpi1200 = GetDpi1200Mode(Options(), log_) == kDpi1200On;
        job_.colorBit = job_.dpi1200 ? 1 : 2;
    }

    if (job_.tempDataFd == kNotOpen) {
        const int fd = CreateJobTempFile(job_, "data");
        job_.tempDataFd = fd < 0 ? kNotOpen : fd;
    }

    try {
        if (docPath_.empty())
            throw gdirender::PdfError("no PDF document");
        doc_ = gdirender::PdfDocument::Load(docPath_, log_);
        pageCount_ = doc_->PageCount();
        if (pageCount_ > 1 && gdi::PageThreadCount() > 1)
            ahead_ = std::make_unique<gdirender::PageAhead>(doc_.get());
    } catch (const std::exception& e) {
        LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> %s\n", e.what());
        LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> Load PDF failed.\n\n");
        LogLoadError(e.what());
        return 1; // nothing was sent: the printer gets nothing
    }
    LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> page count %d\n", pageCount_);
    return -1;
}

void FilterJob::Run_::StartDocument()
{
    GDI_START_DOC_PARAM doc;
    doc.jobId = static_cast<std::uint32_t>(ArgToLong(argv_[1]));
    // 32 bytes of the title as they are; the field needs no terminating NUL.
    std::memcpy(doc.title, argv_[3], std::min(sizeof doc.title, std::strlen(argv_[3])));
    doc.duplex = Entry(kManualDuplex) == 1 ? 0 : (Entry(kDuplex) != 0 ? 0x20 : 0);
    doc.constByte = 0x10;
    doc.bookletOption = static_cast<std::uint32_t>(Entry(kVXBookletOption));
    doc.fineMode = Entry(kFineMode) == 1 ? 1 : 0;
    densityByte_ = static_cast<std::uint8_t>(Entry(kTonerMode) == 1 ? 0 : Entry(kDensity));
    doc.density = densityByte_;
    job_.writerBusy.store(1);
    if (!Prnt_StartDoc(job_, doc, kPlatform, argv_, argc_))
        LogErrorChain(job_, "main() :: Start doc Fail ! \n");
    job_.writerBusy.store(0);
}

bool FilterJob::Run_::OpenCaches()
{
    if (copies_ >= 2 && collate_) {
        const int fd = CreateJobTempFile(job_, "collate");
        if (fd < 0) {
            LogF(log_, vx::LogLevel::Error, "Unable to create the collate cache\n");
            return false;
        }
        job_.collateFd = fd;
    }
    if (Entry(kManualDuplex) == 1) {
        job_.sendSwitch = 0;
        const int odd = CreateJobTempFile(job_, "odd");
        const int even = odd < 0 ? -1 : CreateJobTempFile(job_, "even");
        if (odd < 0 || even < 0) {
            if (odd >= 0)
                ::close(odd);
            LogF(log_, vx::LogLevel::Error, "Unable to create the manual duplex cache\n");
            return false;
        }
        job_.oddFd = odd;
        job_.evenFd = even;
    } else {
        job_.oddFd = kNotOpen;
        job_.evenFd = kNotOpen;
    }
    return true;
}

void FilterJob::Run_::ReportKeepAlives()
{
    const int sent = host_.keepAlivesSent ? host_.keepAlivesSent() : 0;
    if (sent != keepAlivesLogged_) {
        LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> keep-alive: %d zero-byte pairs sent\n",
             sent - keepAlivesLogged_);
        keepAlivesLogged_ = sent;
    }
}

// -1 to go on with the end steps, else the exit status (clean-up without trailer).
int FilterJob::Run_::PageLoop()
{
    for (int i = 0; i < pageCount_; ++i) {
        ReportKeepAlives();
        const bool printed = DoPage(i);
        const bool canceled = job_.canceled.load() != 0;
        const bool limited = pageLimit_ > 0 && job_.pageCounter >= pageLimit_;
        if (!printed || !pageError_.empty() || canceled || limited || i + 1 == pageCount_)
            SettleWrite();
        if (!writing_ && job_.printerFailed) {
            StopForThePrinter();
            return -1;
        }
        if (!printed) {
            if (fatal_)
                return 1;
            if (!started_)
                break;
            return -1;
        }
        if (!pageError_.empty())
            return -1;
        if (canceled || limited)
            return -1;
    }
    if (pageCount_ > 0 && job_.pageCounter == 0) {
        // Page 1 failed to load or the job was cancelled before it: no trailer.
        LogF(log_, vx::LogLevel::Error, "No pages found!\n");
        return 1;
    }
    return -1;
}

// One page, step by step; false leaves the loop.
bool FilterJob::Run_::DoPage(int index)
{
    PageWork w;
    if (!SetUpPage(index, &w) || !ChoosePaper(&w)) {
        CatchUp(&w);
        return false;
    }
    SendPageSpec(&w);
    if (!MakeOutputBuffer(&w))
        return false;
    if (!RenderPage(&w)) {
        if (!CatchUp(&w))
            return false;
        return FailStartedPage(w.pageNo, w.pp, w.out.get(), w.outSize, w.areaW, w.areaH, w.longEdge,
                               w.dpi, w.WidthPt(Small()));
    }
    TurnPage(&w);
    if (w.abandoned)
        return false;
    HalftonePage(&w);
    if (!CatchUp(&w))
        return false;
    if (MayWriteBehind(index)) {
        WriteBehind(&w);
        return true;
    }
    SendAndEndPage(MakePageSend(w.pageNo, w.pp, w.out.get(), w.outSize, w.imgW, w.imgH, w.dpi,
                                w.WidthPt(Small())));
    return true;
}

// The page's data may be coded and written on the writer thread while the
// next page is drawn: with more than one thread, once the job has begun,
// when a page follows, and not for manual duplex (its pages go to the odd
// and even caches by the page number the next page changes).
bool FilterJob::Run_::MayWriteBehind(int index) const
{
    const bool last = index + 1 >= pageCount_ || (pageLimit_ > 0 && job_.pageCounter >= pageLimit_);
    return heldLog_ && started_ && !last && gdi::PageThreadCount() > 1 && job_.oddFd == kNotOpen &&
           job_.evenFd == kNotOpen && job_.sendSwitch == 1;
}

void FilterJob::Run_::WriteBehind(PageWork* w)
{
    if (!writer_)
        writer_ = std::make_unique<PageWriter>();
    const PageSend page = MakePageSend(w->pageNo, w->pp, w->out.get(), w->outSize, w->imgW, w->imgH,
                                       w->dpi, w->WidthPt(Small()));
    sending_ = std::move(w->out);
    behind_.pageCounter = job_.pageCounter;
    behind_.table = table_;
    behind_.customRotate = job_.customRotate;
    behind_.pageError = pageError_;
    behind_.pageErrorLogged = pageErrorLogged_;
    behind_.keepAlivesLogged = keepAlivesLogged_;
    behind_.warnings = gdirender::HeldWarnings::Of(doc_.get());
    writing_ = true;
    heldLog_->Hold(writer_->Id());
    // No keep-alive from the job's thread while the writer writes (it
    // clears the flag when the page is out).
    job_.writerBusy.store(1);
    writer_->Post([this, page] { SendAndEndPage(page); });
}

bool FilterJob::Run_::CatchUp(PageWork* w)
{
    if (!writing_)
        return !w->abandoned;
    writing_ = false;
    std::exception_ptr failure;
    try {
        writer_->Wait();
    } catch (...) {
        failure = std::current_exception();
    }
    const std::vector<HeldLog::Line> lines = heldLog_->Release();
    sending_ = gdi::PooledBuffer();
    if (failure || job_.printerFailed) {
        job_.pageCounter = behind_.pageCounter;
        table_ = behind_.table;
        job_.customRotate = behind_.customRotate;
        pageError_ = behind_.pageError;
        pageErrorLogged_ = behind_.pageErrorLogged;
        keepAlivesLogged_ = behind_.keepAlivesLogged;
        // The page read ahead (its warnings went into the document's) is
        // dropped unsaid; what the document's warnings were comes back.
        if (ahead_)
            ahead_->Drop();
        behind_.warnings.PutBack(doc_.get());
        w->abandoned = true;
        if (failure)
            std::rethrow_exception(failure);
        return false;
    }
    const std::size_t beforeRecord = w->recordWaits ? w->recordLine : lines.size();
    heldLog_->SayHeld(lines, 0, beforeRecord);
    if (w->recordWaits) {
        w->recordWaits = false;
        StartPageOut(w->pp);
    }
    heldLog_->SayHeld(lines, beforeRecord, lines.size());
    return true;
}

bool FilterJob::Run_::SettleWrite()
{
    PageWork none;
    return CatchUp(&none);
}

void FilterJob::Run_::StopForThePrinter()
{
    // The printer lost data: the rest of the job is not worth sending.
    LogF(log_, vx::LogLevel::Error,
         "The printer did not accept the print data; the job stopped.\n");
    failed_ = true;
}

// Loads the page, counts it, reads its options and, on the first page, starts
// the job: the document record needs the options of a page, so the job header
// cannot go out before one is read. False leaves the loop.
bool FilterJob::Run_::SetUpPage(int index, PageWork* w)
{
    LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> Loaded page[%d]\n", index);
    w->index = index;
    try {
        if (ahead_ && ahead_->Has(index)) {
            w->page = ahead_->TakePage();
        } else {
            if (ahead_)
                ahead_->Drop();
            w->page = doc_->LoadPage(index);
        }
    } catch (const std::exception& e) {
        LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> %s\n", e.what());
        pageError_ = "Page " + std::to_string(index + 1) +
                     " of the document cannot be read; it and the pages after it were not printed.";
        return false;
    }
    w->pdfW = static_cast<int>(std::lround(w->page->WidthF()));
    w->pdfH = static_cast<int>(std::lround(w->page->HeightF()));
    if (job_.canceled.load())
        return false;
    ++job_.pageCounter;
    w->pageNo = job_.pageCounter;

    ReadPageOptions(w);

    if (!started_) {
        copies_ = static_cast<int>(std::clamp<long>(ArgToLong(argv_[4]), 1, 65535));
        collate_ = Entry(kCollate) == 1;
        if (host_.startKeepAlive)
            host_.startKeepAlive(Small() ? -1 : job_.outFd);
        StartDocument();
        started_ = true;
        if (!OpenCaches()) {
            fatal_ = true;
            return false;
        }
    }

    if (Entry(kManualDuplex) == 1) {
        const bool odd = w->pageNo % 2 == 1;
        job_.sendSwitch = Small() ? (odd ? 0 : 1) : (odd ? 1 : 0);
    }
    return true;
}

// Fills the option table for this page: the job's options, then the PPD
// defaults it does not name. A duplex job on a model that only duplexes by
// hand becomes a manual-duplex job here, and the bit depth is fixed.
void FilterJob::Run_::ReadPageOptions(PageWork* w)
{
    // Manual-duplex support, once the PPD says so.
    if (!job_.manualDuplexSupport) {
        char text[1024] = "";
        if (ppdLocalizeIPPReason(ppd_.get(), "SupportManualDuplex", nullptr, text, sizeof text) &&
            IsTrueValue(text))
            job_.manualDuplexSupport = 1;
    }

    // Options: the job's, then the PPD defaults it does not name.
    std::string optionText = Options();
    MergePpdDefaults(optionText, Options(), ppd_.get(), log_);
    const ParsedOptions& parsed = w->parsed.emplace(optionText);
    const std::string pageSizeOpt = parsed.Get("PageSize") ? parsed.Get("PageSize") : "";
    FillPrntFuncInfo(table_, parsed.count(), parsed.options(), log_);

    if (Small()) {
        if (!pageSizeOpt.empty())
            w->pageSizeName = pageSizeOpt;
        else if (Contains(Options(), "media=Custom"))
            w->pageSizeName = "Custom";
        Entry(kFeedLongEdge) = InSmallOfficeLongEdgeList(w->pageSizeName) ? 1 : 0;
    }

    if (Entry(kDuplex) != 0 && job_.manualDuplexSupport) {
        Entry(kManualDuplex) = 1;
        tumble_ = Entry(kDuplex) == 2;
        Entry(kDuplex) = 0;
        job_.manualDuplexJob = 1;
    }
    if (Entry(kManualDuplex) == 1 && mduplexMessage_.empty()) {
        char text[1024] = "";
        if (ppdLocalizeIPPReason(ppd_.get(), "MDuplex", nullptr, text, sizeof text))
            mduplexMessage_ = text;
    }
    w->twoBit = (Small() && !job_.dpi1200) ? 1 : 0;
}

// Picks the paper (a row of the paper table, or a custom size from the PPD's
// margins) and from it the print area in pixels at the page's resolution.
// A page larger than the 16-bit record fields allow is refused before
// anything of it is sent.
bool FilterJob::Run_::ChoosePaper(PageWork* w)
{
    w->width = w->pdfW;
    w->height = w->pdfH;
    ClampPageSize(&w->width, &w->height, w->parsed->count(), w->parsed->options(), ppd_.get());

    // Paper selection.
    int row = -1;
    if (Small() && Contains(Options(), "PageSize=Custom")) {
        w->customRead = GetCustomPageSize(Options(), &w->customW, &w->customH) == 1;
        std::int64_t ignored = 0;
        if (w->customW > w->customH && w->width < w->height &&
            FindPaperBySize(w->width, w->height, &ignored) >= 0)
            job_.customRotate = true;
    } else if (Small() && !Contains(Options(), "document-name-supplied")) {
        const std::string name = Getmediasizename(Options());
        if (!name.empty()) {
            w->pageSizeName = name;
            row = FindPaperByName(name);
        } else {
            // No size named at all: the page's own size picks the paper.
            row = FindPaperBySize(w->width, w->height, &Entry(kFeedLongEdge));
        }
    } else {
        row = FindPaperBySize(w->width, w->height, &Entry(kFeedLongEdge));
    }

    const float* m = ppd_->custom_margins; // left, bottom, right, top, in points
    if (row >= 0) {
        const PaperRow& r = PaperTable()[row];
        w->areaW = r.areaWidth;
        w->areaH = r.areaHeight;
        w->paperCode = r.code;
        w->marginX = r.marginX;
        w->marginY = r.marginY;
    } else {
        const float pw = float(w->width) - m[0] - m[2];
        const float ph = float(w->height) - m[1] - m[3];
        w->areaW = RoundUp(std::max(1, int(pw / 72.0f * 600.0f)), 32);
        w->areaH =
            RoundUp(std::max(1, int(ph / 72.0f * 600.0f)), (Small() && job_.customRotate) ? 32 : 8);
    }

    if (Small() && Entry(kDPI1200) == 1) {
        w->dpi = 1200;
        w->areaW *= 2;
        w->areaH *= 2;
    }
    // The record fields are 16 bits; the colour module's origin limit is lower still.
    if (w->areaW > 32767 || w->areaH > 32767) {
        LogF(log_, vx::LogLevel::Error, "The page is too large to print (%d x %d pixels)\n",
             w->areaW, w->areaH);
        pageError_ = "too large";
        pageErrorLogged_ = true;
        return false;
    }
    return true;
}

// Builds the page record (paper code, tray, feed edge, sizes in pixels) and
// sends it. Under long-edge feed the printer expects the turned sizes and the
// long-edge paper code, so the record says what the turned page will be.
void FilterJob::Run_::SendPageSpec(PageWork* w)
{
    GDI_START_PAGE_PARAM& pp = w->pp;
    pp.paperSize = static_cast<std::uint16_t>(w->paperCode);
    pp.mediaType = static_cast<std::uint16_t>(Entry(kMediaType));
    pp.resolutionX = pp.resolutionY = static_cast<std::uint16_t>(w->dpi / 10);
    if (Small())
        pp.tray = static_cast<std::uint16_t>(Entry(kInputSlot));
    else
        pp.tray = static_cast<std::uint16_t>(
            (Entry(kMediaType) == 0 || Entry(kMediaType) == 5) ? Entry(kInputSlot) : 1);
    w->longEdge =
        Small() ? Entry(kFeedLongEdge) == 1 : (Entry(kFeedLongEdge) == 1 && w->paperCode == 11);
    pp.colorMode_feedEdge_marginUnit = w->longEdge ? 0x40 : 0;
    pp.copies = static_cast<std::uint16_t>(collate_ ? 1 : copies_);
    pp.marginX = static_cast<std::uint16_t>(w->marginX);
    pp.marginY = static_cast<std::uint16_t>(w->marginY);
    pp.pageNum = static_cast<std::uint16_t>(w->pageNo);
    pp.userPhyPgW = static_cast<std::uint16_t>(int(w->width / 72.0 * w->dpi));
    pp.userPhyPgH = static_cast<std::uint16_t>(int(w->height / 72.0 * w->dpi));
    pp.userPrntAreaW = static_cast<std::uint16_t>(w->areaW);
    pp.userPrntAreaH = static_cast<std::uint16_t>(w->areaH);
    pp.twoBitFlag = w->twoBit;
    pp.density = densityByte_;
    if (w->longEdge) {
        pp.paperSize = static_cast<std::uint16_t>(LongEdgePaperCode(w->paperCode, Small()));
        std::swap(pp.userPhyPgW, pp.userPhyPgH);
        std::swap(pp.userPrntAreaW, pp.userPrntAreaH);
    }
    if (Small() && job_.customRotate)
        std::swap(pp.userPrntAreaW, pp.userPrntAreaH);
    if (writing_) {
        w->recordWaits = true;
        w->recordLine = heldLog_->HeldCount();
        return;
    }
    StartPageOut(pp);
}

void FilterJob::Run_::StartPageOut(const GDI_START_PAGE_PARAM& pp)
{
    lastPage_ = pp;
    job_.writerBusy.store(1);
    if (!Prnt_StartPage(job_, pp, kPlatform))
        LogErrorChain(job_, "main() :: Start page Fail ! \n");
    job_.writerBusy.store(0);
}

// The output buffer: the print area (before any turn) at 1 or 2 bits a pixel.
// Not cleared here: the colour module writes every byte of it, and a page the
// module refuses is cleared (sent blank) later. False when out of memory.
bool FilterJob::Run_::MakeOutputBuffer(PageWork* w)
{
    w->outSize = (std::size_t(w->areaW) << w->twoBit) * std::size_t(w->areaH) / 8;
    w->out = pageBuffers_->Take(w->outSize);
    if (!w->out) {
        if (!CatchUp(w))
            return false;
        LogErrorChain(job_, "main() :: Malloc pMonoImgLineBuf or pMonoImgBuf Fail ! \n");
        pageError_ = "Out of memory on page " + std::to_string(w->pageNo) +
                     "; it and the pages after it were not printed.";
        return false;
    }
    return true;
}

// Renders the page to an 8-bit grey raster of exactly the print area, turned
// a quarter when the page's orientation differs from the area's. False when
// the renderer gives no usable raster; the caller then sends the page blank.
bool FilterJob::Run_::RenderPage(PageWork* w)
{
    const float* m = ppd_->custom_margins; // left, bottom, right, top, in points
    const int areaW = w->areaW, areaH = w->areaH;
    const int rotate =
        ((w->pdfW > w->pdfH && areaW < areaH) || (w->pdfW < w->pdfH && areaW > areaH)) ? 90 : 0;
    const int renderMarginX = int(m[0] / 72.0f * float(w->dpi));
    const int renderMarginY = int(m[1] / 72.0f * float(w->dpi));
    gdirender::PageRenderSetup setup;
    setup.leaveWhiteRowsUnwritten = true;
    setup.leaveMarginColumns = true;  // rows are packed only for a step that needs it
    setup.bilevelImages = !w->twoBit; // screened one bit a pixel
    gdirender::PageAhead::Args args;
    args.targetWidth = areaW;
    args.targetHeight = areaH;
    args.rotate = rotate;
    args.marginX = renderMarginX;
    args.marginY = renderMarginY;
    args.setup = setup;
    gdirender::PageRecording recording;
    if (ahead_)
        recording = ahead_->TakeRecording(args);
    if (!recording && ahead_)
        recording = ahead_->Record(w->page.get(), args);
    if (!recording)
        recording = gdirender::RecordPage(doc_.get(), w->page.get(), 1, areaW, areaH, rotate,
                                          renderMarginX, renderMarginY, setup);
    // The document is free once the page is recorded: the next page is read
    // while this one is drawn, for the same paper when it has the same size.
    // Only after a page of few calls: two large recordings at once would
    // take more memory than one.
    w->page.reset();
    const bool last = w->index + 1 >= pageCount_ || job_.canceled.load() ||
                      (pageLimit_ > 0 && job_.pageCounter >= pageLimit_);
    if (ahead_ && !last)
        ahead_->Start(w->index + 1, w->pdfW, w->pdfH, recording.Bytes() <= kReadAheadAfterBytes,
                      args);
    w->bitmap = gdirender::DrawPageRecording(doc_.get(), std::move(recording), setup);
    if (!w->bitmap || w->bitmap->Width() != areaW || w->bitmap->Height() != areaH) {
        LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> failed to VARNIX_RenderPageToBmp\n");
        return false;
    }
    w->raster = w->bitmap->Buffer();
    if (!w->raster) {
        LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> failed to FPDFBitmap_GetBuffer(%p)\n",
             static_cast<void*>(w->bitmap.get()));
        return false;
    }
    w->inkTop = w->bitmap->InkTop();
    w->inkBottom = w->bitmap->InkBottom();
    w->imgW = areaW;
    w->imgH = areaH;
    w->rasterStride = std::size_t(w->bitmap->Stride());
    return true;
}

// Packs the raster's rows (ink rows only; the others are white) so that it is
// imgW x imgH, for a step that reads it whole.
void FilterJob::Run_::PackRaster(PageWork* w)
{
    if (w->rasterStride == std::size_t(w->imgW))
        return;
    // Row y moves to y * imgW <= y * rasterStride: rows are moved top down.
    for (int y = std::max(1, w->inkTop); y < w->inkBottom; ++y)
        std::memmove(w->raster + std::size_t(y) * std::size_t(w->imgW),
                     w->raster + std::size_t(y) * w->rasterStride, std::size_t(w->imgW));
    w->rasterStride = std::size_t(w->imgW);
}

// Writes the white rows outside the ink rows, for a step that reads the
// whole raster (packed).
void FilterJob::Run_::WhitenRaster(PageWork* w)
{
    const std::size_t row = std::size_t(w->imgW);
    std::memset(w->raster, 255, std::size_t(w->inkTop) * row);
    std::memset(w->raster + std::size_t(w->inkBottom) * row, 255,
                std::size_t(w->imgH - w->inkBottom) * row);
    w->inkTop = 0;
    w->inkBottom = w->imgH;
}

// Turns the raster as the sheet will travel: a half turn for the back of a
// duplex sheet (and for the image-rotation option), a quarter turn for
// long-edge feed and for a custom size the printer takes turned.
void FilterJob::Run_::TurnPage(PageWork* w)
{
    // Half turn.
    const bool even = w->pageNo % 2 == 0;
    bool rotate180 = false;
    switch (Entry(kDuplex)) {
    case 1:
        rotate180 = even && !w->longEdge;
        break;
    case 2:
        rotate180 = even && w->longEdge;
        break;
    case 0:
        if (tumble_)
            rotate180 = Entry(kManualDuplex) == 1 && even && (Small() || w->longEdge);
        else
            rotate180 = !Small() && Entry(kManualDuplex) == 1 && even && !w->longEdge;
        break;
    default:
        break;
    }
    const bool quarter = w->longEdge || (Small() && job_.customRotate);
    if (quarter || rotate180 != (Entry(kImageRotation) == 1)) {
        PackRaster(w);
        WhitenRaster(w);
    }
    if (rotate180 != (Entry(kImageRotation) == 1)) {
        if (!Rotate180(w->raster, w->areaW, w->areaH)) {
            if (!CatchUp(w))
                return;
            LogErrorChain(job_, "main() :: Rotate 180 Fail. \n");
        }
    }

    // Quarter turns, each into another buffer that becomes the raster (the
    // one before is given back), so no turn copies the page back. Without memory
    // the page goes on unturned, as an in-place turn would leave it.
    auto quarterTurn = [&]() {
        gdi::PooledBuffer next = pageBuffers_->Take(std::size_t(w->imgW) * std::size_t(w->imgH));
        if (!next || !Rotate90Into(w->raster, w->imgW, w->imgH, next.get()))
            return;
        w->turned = std::move(next);
        w->bitmap.reset();
        w->raster = w->turned.get();
        std::swap(w->imgW, w->imgH);
        w->rasterStride = std::size_t(w->imgW);
        w->inkBottom = w->imgH; // whitened before the turn
    };
    if (w->longEdge)
        quarterTurn();
    if (Small() && job_.customRotate) {
        quarterTurn();
        job_.customRotate = false;
    }
}

// Tone and halftone into the output buffer. The bit mode follows the colour
// bit, so every model gets the depth its output buffer was sized for. A page
// the colour module refuses goes out blank; negative print inverts the bits.
void FilterJob::Run_::HalftonePage(PageWork* w)
{
    // Only the ink rows go through the colour module (white rows take no
    // toner: their output is 0); the screen keeps its phase through the rows'
    // place on the page. The module's debug images show the whole page, and
    // an origin it refuses is not used.
    if (CmsDebugImagesEnabled() || w->inkTop > 40819) {
        PackRaster(w);
        WhitenRaster(w);
    }
    const std::size_t lineBytes = std::size_t(w->imgW) * (w->twoBit ? 2 : 1) / 8;
    const std::size_t skipped = std::min(w->outSize, std::size_t(w->inkTop) * lineBytes);
    std::memset(w->out.get(), 0, skipped);
    if (w->inkTop == w->inkBottom) {
        std::memset(w->out.get(), 0, w->outSize);
        if (Entry(kNegativePrint) != 0)
            std::memset(w->out.get(), 0xff, w->outSize);
        return;
    }
    CMS_srcData src;
    src.ColorSrcData = w->raster + std::size_t(w->inkTop) * w->rasterStride;
    src.cbSize = static_cast<std::int32_t>(
        std::size_t(w->inkBottom - w->inkTop - 1) * w->rasterStride + std::size_t(w->imgW));
    src.InputDataY = static_cast<std::uint16_t>(w->inkTop);
    src.InputDataWidth = static_cast<std::uint16_t>(w->imgW);
    src.InputDataHeight = static_cast<std::uint16_t>(w->inkBottom - w->inkTop);
    src.InputDataLineByte = static_cast<std::int32_t>(w->rasterStride);
    CMS_Settings settings;
    settings.paperCode = w->pp.paperSize;
    settings.DpiMode = static_cast<std::uint8_t>(Entry(kDPI1200));
    settings.BitMode = w->twoBit ? 1 : 0;
    settings.TonerSaveMode = static_cast<std::uint8_t>(Entry(kTonerMode));
    settings.TonerDensityLevel = static_cast<std::uint8_t>(Entry(kDensity));
    CMS_dstData dst;
    dst.ColorDstData = w->out.get() + skipped;
    dst.cbSize = static_cast<std::int32_t>(w->outSize - skipped);
    LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> cms version 0x%08x\n", GetCmsVersion());
    const int cms = GDIPrintCMSmain(&src, &settings, &dst, log_);
    LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> GDIPrintCMSmain returned %d\n", cms);
    if (cms != 0)
        std::memset(w->out.get(), 0, w->outSize);

    if (Entry(kNegativePrint) != 0)
        for (std::size_t i = 0; i < w->outSize; ++i)
            w->out[i] = static_cast<std::uint8_t>(~w->out[i]);
}

FilterJob::Run_::PageSend FilterJob::Run_::MakePageSend(int pageNo, const GDI_START_PAGE_PARAM& pp,
                                                        const std::uint8_t* data, std::size_t bytes,
                                                        int imgW, int imgH, int dpi, float widthPt)
{
    PageSend page;
    page.pageNo = pageNo;
    page.pp = pp;
    page.data = data;
    page.bytes = bytes;
    page.imgW = imgW;
    page.imgH = imgH;
    page.dpi = dpi;
    page.widthPt = widthPt;
    page.duplex = Entry(kDuplex) != 0;
    page.density = static_cast<std::int32_t>(Entry(kDensity));
    return page;
}

// Codes and writes the page's data and its end records; on the writer
// thread it reads nothing the next page changes.
void FilterJob::Run_::SendAndEndPage(const PageSend& page)
{
    const GDI_START_PAGE_PARAM& pp = page.pp;
    const int imgW = page.imgW, imgH = page.imgH, dpi = page.dpi, pageNo = page.pageNo;
    const float widthPt = page.widthPt;
    const std::uint8_t* data = page.data;
    const std::size_t bytes = page.bytes;
    GDI_SEND_PAGE_PARAM send;
    send.colorPlane = 0;
    send.colorDepth = pp.twoBitFlag ? 1 : 0;
    send.dataPacking = Small() ? 4 : 0;
    send.compression = 0x20;
    send.whlImgW = static_cast<std::uint16_t>(imgW);
    send.whlImgH = static_cast<std::uint16_t>(imgH);
    send.data = data;
    send.dataBytes = bytes;
    job_.writerBusy.store(1);
    if (!Prnt_SendPage(job_, send, kPlatform, 0))
        LogErrorChain(job_, "main() :: Send page Fail!\n");

    GDI_END_PAGE_PARAM end;
    end.pageNum = pageNo;
    end.duplex = page.duplex ? 1 : 0;
    end.resolution = dpi / 10;
    // A custom size from the options can be any float ("media=Custom.1e30x100").
    end.paperWidthMm = vx::SaturatingCast<int>(widthPt / 72.0f * 25.4f);
    end.density = page.density;
    if (!Prnt_EndPage(job_, end, kPlatform))
        LogErrorChain(job_, "main() :: End page Fail ! \n");
    job_.writerBusy.store(0);
    // A page counts once its bytes went out; a refused write is reported
    // with the job's ERROR line, not as a printed page.
    if (host_.pageDone && !job_.printerFailed)
        host_.pageDone(pageNo, int(pp.copies));
}

bool FilterJob::Run_::FailStartedPage(int pageNo, const GDI_START_PAGE_PARAM& pp, std::uint8_t* out,
                                      std::size_t outSize, int areaW, int areaH, bool longEdge,
                                      int dpi, float widthPt)
{
    pageError_ = "Page " + std::to_string(pageNo) +
                 " could not be rendered; the pages after it were not printed.";
    // The page goes out blank at the size a turned page would have had.
    int imgW = areaW, imgH = areaH;
    if (longEdge)
        std::swap(imgW, imgH);
    if (Small() && job_.customRotate) {
        std::swap(imgW, imgH);
        job_.customRotate = false;
    }
    std::memset(out, 0, outSize);
    SendAndEndPage(MakePageSend(pageNo, pp, out, outSize, imgW, imgH, dpi, widthPt));
    return false;
}

void FilterJob::Run_::LogLoadError(const char* why)
{
    const std::string what = why;
    if (env_.finalContentType && !ContainsNoCase(env_.finalContentType, "application/vnd.cups-pdf"))
        LogF(log_, vx::LogLevel::Error, "The document type %s cannot be printed: only PDF can.",
             env_.finalContentType);
    else if (what.find("no pages") != std::string::npos)
        LogF(log_, vx::LogLevel::Error, "No pages found!\n");
    else if (what.find("encrypted") != std::string::npos)
        LogF(log_, vx::LogLevel::Error,
             "The document is protected by a password and cannot be printed.");
    else
        LogF(log_, vx::LogLevel::Error, "The file is not a PDF document that can be read (%s).",
             why);
}

int FilterJob::Run_::EndOfJob()
{
    if (started_) {
        const bool oddCount = job_.pageCounter % 2 == 1;
        if (Entry(kDuplex) != 0 && oddCount) {
            if (!InsertBlankPage(job_, lastPage_, kPlatform))
                LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> %s\n", job_.errorText);
        } else if (Small() && Entry(kManualDuplex) == 1 && oddCount && job_.pageCounter != 1) {
            if (!InsertBlankPage(job_, lastPage_, kPlatform))
                LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> %s\n", job_.errorText);
        }
    }
    job_.writerBusy.store(1);
    if (started_ && !failed_ && !job_.canceled.load()) {
        bool ok = true;
        if (collate_ && copies_ >= 2 && Entry(kManualDuplex) != 1)
            ok = CollateReplay(job_, copies_);
        if (ok && Entry(kManualDuplex) == 1) {
            LogF(log_, vx::LogLevel::Debug, "[GDI_new] ==> %s\n", mduplexMessage_.c_str());
            ok = ManualDuplexReplay(job_, collate_ ? copies_ : 1, lastPage_);
        }
        if (!ok) {
            LogF(log_, vx::LogLevel::Error,
                 "The printer did not accept the print data; the job stopped.\n");
            failed_ = true;
        }
    }
    GDI_END_DOC_PARAM endDoc;
    endDoc.pageCount = job_.pageCounter;
    endDoc.duplex = Entry(kDuplex) != 0 ? 1 : 0;
    if (!Prnt_EndDoc(job_, endDoc, kPlatform))
        LogErrorChain(job_, "main() :: End doc Fail ! \n");
    ReportKeepAlives();
    // Clean-up: the document goes before the PPD; the temporary files with the job.
    ahead_.reset();
    doc_.reset();
    ppd_.reset();
    CloseJobFd(&job_.tempDataFd);
    if (Entry(kManualDuplex) == 1)
        SleepSeconds(job_, 10);
    job_.writerBusy.store(0);
    if (!failed_ && job_.printerFailed) {
        LogF(log_, vx::LogLevel::Error,
             "The printer did not accept the print data; the job stopped.\n");
        failed_ = true;
    }
    if (failed_)
        return 1;
    if (!pageError_.empty()) {
        if (!pageErrorLogged_)
            vx::Log(log_, vx::LogLevel::Error, pageError_);
        return 1;
    }
    if (job_.pageCounter != 0) {
        LogF(log_, vx::LogLevel::Info, "Ready to print.\n");
        return 0;
    }
    LogF(log_, vx::LogLevel::Error, "No pages found!\n");
    return 1;
}

FilterJob::FilterJob(int argc, char** argv, FilterEnv env, FilterHost host)
    : run_(std::make_unique<Run_>(argc, argv, std::move(env), std::move(host)))
{
}

FilterJob::~FilterJob() = default;

JobState& FilterJob::State() { return run_->State(); }

int FilterJob::Run()
{
    const vx::LogFn& log = run_->State().log;
    try {
        return run_->Run();
    } catch (const std::bad_alloc&) {
        vx::Log(log, vx::LogLevel::Error, "Out of memory");
    } catch (const std::exception& e) {
        vx::Log(log, vx::LogLevel::Error, e.what());
    }
    return 1;
}

} // namespace gdi
