// The status rules of the watcher: one decoded status record in, and out the
// decisions whether the watch ends (ready, asleep, cancelling), the toner
// levels, and which message the status window shows or whether it closes.
#include "tools/mac_statusmonitor/printerwatcher.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vx::statusmonitor {

namespace {

// Matched by form alone: ten characters starting with "0x10", so "0x10101005" counts and
// "0x30103011" does not.
bool IsStateReport(const std::string& id)
{
    return id.size() == 10 && id.compare(0, 4, "0x10") == 0;
}

// Tables may name a picture with or without its extension: "toner" becomes "toner.gif",
// "combo.gif" stays as it is. The test is case-sensitive, and a name that is not Present is
// returned unchanged so callers can still tell there is none.
std::string WithGifExtension(const std::string& gif)
{
    if (!Present(gif))
        return gif;
    if (gif.size() >= 4 && gif.compare(gif.size() - 4, 4, ".gif") == 0)
        return gif;
    return gif + ".gif";
}

// The colour group (0 cyan, 1 magenta, 2 yellow, 3 black) of a toner-empty
// status, or -1.
int ColourGroup(const std::string& id)
{
    // The row number is also the index into m_levels and StatusRecord::toner, so the three orders
    // must stay the same. Matching is exact, including the capital hex letters: "0x30103011" gives
    // 3.
    static const char* const kGroups[4][2] = {{"0x30103009", "0x3010300D"},
                                              {"0x3010300A", "0x3010300E"},
                                              {"0x3010300B", "0x30103010"},
                                              {"0x3010300C", "0x30103011"}};
    for (int g = 0; g < 4; ++g)
        for (const char* member : kGroups[g])
            if (id == member)
                return g;
    return -1;
}

// A JSON number as a whole number: out-of-range values are clamped and NaN is
// 0 (a printer's text must never make the conversion undefined).
long ToLong(double v)
{
    // NaN is the only value that differs from itself.
    if (!(v == v))
        return 0;
    // The limit lies just under 2^63 (about 9.223e18), so with a 64-bit long each value that
    // reaches the cast fits. The cast drops the fraction.
    if (v >= 9.2e18)
        return std::numeric_limits<long>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<long>::min();
    return static_cast<long>(v);
}

std::string Printed(const cJSON* json)
{
    char* text = cJSON_PrintUnformatted(json);
    std::string out = text ? text : "";
    // cJSON allocates the printed text, so it goes back through cJSON_free once copied; a failed
    // print gives an empty string.
    cJSON_free(text);
    return out;
}

} // namespace

// Gives nothing unless the text is a JSON object. Inside an object it is lenient: a field that is
// missing or of another type is left at its default, and numbers are accepted as JSON numbers or
// as strings.
std::optional<StatusRecord> ParseStatusRecord(const std::string& json)
{
    // cJSON takes string bytes as they come: a printer text that is not UTF-8
    // (a job owner in a legacy code page) stays readable.
    cJSON* root = cJSON_ParseWithLength(json.data(), json.size());
    // A failed parse returns null, which cJSON_IsObject rejects and cJSON_Delete accepts, so bad
    // JSON and a non-object root share this way out.
    if (!cJSON_IsObject(root)) {
        cJSON_Delete(root);
        return std::nullopt;
    }
    StatusRecord r;
    r.text = json;
    const cJSON* status = cJSON_GetObjectItemCaseSensitive(root, "printer_status");
    if (cJSON_IsString(status)) {
        // The string must be exactly "1" for the flag, while strtol is looser: "01" gives
        // printerStatus 1 with the flag false, and text without digits gives 0.
        r.printerStatusIsOne = std::string(status->valuestring) == "1";
        r.printerStatus = std::strtol(status->valuestring, nullptr, 10);
    } else if (cJSON_IsNumber(status)) {
        r.printerStatusIsOne = status->valuedouble == 1.0;
        r.printerStatus = ToLong(status->valuedouble);
    }
    const cJSON* job = cJSON_GetObjectItemCaseSensitive(root, "c_job_status");
    if (cJSON_IsNumber(job))
        r.cJobStatus = ToLong(job->valuedouble);
    else if (cJSON_IsString(job))
        r.cJobStatus = std::strtol(job->valuestring, nullptr, 10);
    const cJSON* item = nullptr;
    // A missing status_list simply runs zero times. An entry without a status_id is still added,
    // with the id left empty, and later steps have to cope with that.
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "status_list"))
    {
        StatusItem s;
        const cJSON* id = cJSON_GetObjectItemCaseSensitive(item, "status_id");
        const cJSON* seq = cJSON_GetObjectItemCaseSensitive(item, "seq");
        const cJSON* arg = cJSON_GetObjectItemCaseSensitive(item, "arg1");
        if (cJSON_IsString(id))
            s.statusId = id->valuestring;
        if (cJSON_IsNumber(seq))
            s.seq = seq->valuedouble;
        if (cJSON_IsString(arg))
            s.arg1 = arg->valuestring;
        r.statusList.push_back(std::move(s));
    }
    // Cyan, magenta, yellow, black: the same order as ColourGroup and m_levels.
    const char* const kToner[4] = {"c_toner_remain", "m_toner_remain", "y_toner_remain",
                                   "k_toner_remain"};
    for (int i = 0; i < 4; ++i) {
        const cJSON* t = cJSON_GetObjectItemCaseSensitive(root, kToner[i]);
        if (cJSON_IsNumber(t))
            r.toner[i] = ToLong(t->valuedouble);
        else if (cJSON_IsString(t))
            r.toner[i] = std::strtol(t->valuestring, nullptr, 10);
    }
    // Must come before the tree is deleted, since the text is printed from it.
    r.text = Printed(root);
    cJSON_Delete(root);
    return r;
}

// Orders by seq, with items lacking one in front, and by status id where seq ties or is missing on
// both sides. The order decides the outcome later: the first item shown leads the combination
// search, and the first one with texts becomes the message.
std::vector<StatusItem> VXPrinter::sortStatusList(const std::vector<StatusItem>& list) const
{
    std::vector<StatusItem> sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), [](const StatusItem& a, const StatusItem& b) {
        if (a.seq && b.seq && *a.seq != *b.seq)
            return *a.seq < *b.seq;
        if (a.seq.has_value() != b.seq.has_value())
            return !a.seq.has_value(); // a missing number sorts first, as nil does
        return a.statusId.value_or("") < b.statusId.value_or("");
    });
    return sorted;
}

// Drops the statuses named in the series' ignore table and logs each one. Items without an id
// cannot match and are kept.
std::vector<StatusItem> VXPrinter::ignoreStatusID(const std::vector<StatusItem>& list) const
{
    const auto ignore = m_deps.app->ignore_status();
    std::vector<StatusItem> kept;
    for (const StatusItem& item : list) {
        const std::string id = item.statusId.value_or("");
        if (item.statusId && std::find(ignore->begin(), ignore->end(), id) != ignore->end()) {
            Log(m_deps.log, LogLevel::Warning, "忽略处理：" + EscapeForLog(id));
            continue;
        }
        kept.push_back(item);
    }
    return kept;
}

// Splits the list in two. State reports stay in *list but are not returned, since they drive the
// ready, sleep and cancel rules; a status with a title goes into both; the rest are dropped. A
// status with only a help text, such as "0x30300005" in the test tables, is therefore lost here.
std::vector<StatusItem> VXPrinter::filterOutInvalid(std::vector<StatusItem>* list) const
{
    std::vector<StatusItem> show, kept;
    for (const StatusItem& item : *list) {
        const std::string id = item.statusId.value_or("");
        if (IsStateReport(id)) {
            kept.push_back(item);
            continue;
        }
        if (Present(Text(id + "_title"))) {
            show.push_back(item);
            kept.push_back(item);
        }
    }
    *list = std::move(kept);
    return show;
}

VXMessageModel VXPrinter::createMessageModelWithTitle(const std::string& title,
                                                      const std::string& help,
                                                      const std::string& gif)
{
    // Copies the toner levels as they are now, so m_levels must be up to date before a message is
    // built.
    VXMessageModel m;
    m.printerIconPath = m_iconPath;
    m.buyButtonTitle = m_buyTitle;
    m.printerName = m_printerName;
    m.cyan = m_levels[0];
    m.magenta = m_levels[1];
    m.yellow = m_levels[2];
    m.black = m_levels[3];
    m.errorTitle = title;
    m.errorHelpMessage = help;
    m.errorAnimatesPath = m_gifDir.empty() ? gif : m_gifDir + "/" + gif;
    // Turns off the count of ready reports: with -1, the next ready report is enough and no run of
    // three is needed. This happens on building a message, even if the caller then does not show
    // it.
    m_ready = -1;
    return m;
}

void VXPrinter::Show(const VXMessageModel& message)
{
    if (m_deps.window)
        m_deps.window->ShowViewWithModel(message);
}

// Entry point for one reading, run under m_rulesMutex from start to end. Missing or unparsable
// data takes 2 off m_num, and force first sets it back to kLife.
void VXPrinter::handleJSONData(const std::optional<std::string>& json, bool force)
{
    std::lock_guard<std::mutex> rules(m_rulesMutex);
    if (force)
        m_num = kLife;
    if (!json) {
        Error("NSString 转 NSData 失败！");
        m_num -= 2;
        updateTimer();
        return;
    }
    std::optional<StatusRecord> record = ParseStatusRecord(*json);
    if (!record) {
        Error("NSData 转 NSDictionary 失败！data:" + EscapeForLog(*json));
        m_num -= 2;
        updateTimer();
        return;
    }
    Info("打印机状态：" + EscapeForLog(record->text));
    if (record->printerStatusIsOne) {
        // The first such report is only counted; the second ends the watch. Neither reaches the
        // message rules or updateTimer.
        if (++m_hibernate >= 2) {
            m_hibernate = 0;
            cancelTimer();
        }
        return;
    }
    m_isPlatform = true;
    // Sorting comes first because the two filters keep the order they are given.
    std::vector<StatusItem> kept = ignoreStatusID(sortStatusList(record->statusList));
    const std::vector<StatusItem> show = filterOutInvalid(&kept);
    // Assigned only after filterOutInvalid has trimmed kept, so the rules see state reports and
    // titled statuses only.
    record->statusList = kept;
    if (!show.empty()) {
        Info("警告、错误、故障，都弹出！");
        showPrinterStatusWithDic(&*record, &show);
    } else {
        Info("状态码：" + std::to_string(record->printerStatus) + ", status_list.count：0");
        // Nothing to warn about, so the old message is closed, but the rules still run: the
        // remaining state reports can end the watch or bring up a text of their own.
        removeStatusIDAndCloseView();
        showPrinterStatusWithDic(&*record, &show);
    }
    updateTimer();
}

// Must yield the very title ShowDisconnected stores as the status id, because
// showPrinterStatusWithDic compares the two to recognise that message.
std::string VXPrinter::DisconnectedTitle() const
{
    const std::string title = L("powerOffTitle");
    if (title == "powerOffTitle" && L("powerOffConfirm") == "powerOffConfirm")
        return "Printers are disconnected";
    return title;
}

void VXPrinter::ShowDisconnected()
{
    std::string gif = Text("Power_Off_gif");
    if (!Present(gif))
        gif = "10000.gif";
    std::string title = L("powerOffTitle");
    std::string help = L("powerOffConfirm");
    // Getting the key itself back counts as having no translation. The built-in English is used
    // only when both texts are missing, the same test as in DisconnectedTitle.
    if (title == "powerOffTitle" && help == "powerOffConfirm") {
        title = "Printers are disconnected";
        help = "1. Check the power cable\n2. Check the data line\n3. Check the power switch\n"
               "4. Check the interface connection\n5. Check whether the printer is used offline";
        Log(m_deps.log, LogLevel::Warning, "【打印机未连接】对应的资源未找到：" + title);
    }
    const VXMessageModel message = createMessageModelWithTitle(title, help, gif);
    // The title doubles as the stored status id, so repeated failures do not show the message
    // again.
    if (cStatusID() != title) {
        SetStatus(title, cStatusArg());
        Show(message);
    }
    updateTimer();
}

// Applies one record in a fixed order: rules that end the watch, toner levels, a combined message,
// then a single one. A null record means disconnected. The lists must already be sorted and
// filtered, and handleJSONData calls this with m_rulesMutex held, so it must not be locked again
// here.
void VXPrinter::showPrinterStatusWithDic(const StatusRecord* record,
                                         const std::vector<StatusItem>* showList)
{
    if (!record) {
        ShowDisconnected();
        return;
    }
    const std::vector<StatusItem> empty;
    const std::vector<StatusItem>& show = showList ? *showList : empty;
    // The disconnected message gives way to whatever the printer says now.
    if (cStatusID() == DisconnectedTitle())
        removeStatusIDAndCloseView();
    bool ready = false, keep = false;
    // While the stored id is "Init", counted ready reports cannot end the watch.
    auto notInit = [this] { return cStatusID() != std::optional<std::string>("Init"); };

    if (m_smDynamicVersion == 1) {
        switch (record->printerStatus) {
        case 2:
            if (++m_hibernate >= 2) {
                Info("OEM方案：打印机休眠了。");
                m_hibernate = 0;
                cancelTimer();
                return;
            }
            break;
        // Counting from 0, the third report makes the printer ready (1, 2, 3); after a message
        // m_ready is -1 and one report does. A job status of 2 needs no count.
        case 4: {
            if (m_ready >= 0)
                ++m_ready;
            const int n = m_ready;
            ready = record->cJobStatus == 2 || ((n >= 3 || n == -1) && notInit());
            break;
        }
        case 6:
            Info("OEM方案：打印机取消中了。");
            cancelTimer();
            break;
        case 9:
            // Starts the ready count afresh, and keep overrules a ready found elsewhere in the
            // same record.
            m_ready = 0;
            keep = true;
            break;
        default:
            break;
        }
    }

    for (const StatusItem& item : record->statusList) {
        const std::string id = item.statusId.value_or("");
        Info("处理 -->> 状态ID：" + EscapeForLog(id));
        if (id == "0x10100002") {
            // The value before the increment is tested, so >= 2 again means the third report.
            const int before = m_ready;
            if (before >= 0)
                ++m_ready;
            if ((before >= 2 || before < 0) && notInit())
                ready = true;
        } else if (id == "0x10101005" || id == "0x10101006") {
            m_ready = 0;
            keep = true;
        } else if (id == "0x10101007") {
            Info("平台化方案：打印机取消中了。");
            cancelTimer();
            return;
        } else if (id == "0x10100003") {
            if (++m_hibernate >= 2) {
                Info("平台化方案：打印机休眠了。");
                m_hibernate = 0;
                cancelTimer();
                return;
            }
        } else if (id == "0x10100004") {
            // Closes the window but leaves the watch running.
            removeStatusIDAndCloseView();
            return;
        }
    }
    // A separate pass, so this status cancels ready wherever it stands in the list.
    for (const StatusItem& item : record->statusList)
        if (item.statusId.value_or("") == "0x30100066") {
            Info("特殊处理：0x30100066");
            ready = false;
        }
    // Leaves before the levels and messages, so a ready record puts nothing in the window.
    if (ready && !keep) {
        Info("平台化方案：打印机就绪了。");
        cancelTimer();
        return;
    }

    // Toner levels of the colours the model has; an empty-toner status
    // zeroes its colour.
    for (int i = 0; i < 4; ++i)
        if (m_levels[i] != -1)
            m_levels[i] = record->toner[i].value_or(0);
    // Has to follow the copy above, which would overwrite the zero. With "0x30103011" and
    // k_toner_remain 12, black ends at 0; a colour at -1 stays -1.
    for (const StatusItem& item : record->statusList) {
        const int g = ColourGroup(item.statusId.value_or(""));
        if (g >= 0 && m_levels[g] > 0)
            m_levels[g] = 0;
    }

    // Combination search.
    const std::optional<std::string> first =
        show.empty() ? std::nullopt : std::optional<std::string>(show[0].statusId.value_or(""));
    std::vector<std::string> matched;
    std::optional<std::string> candidate;
    std::string pendingExtra;
    if (first) {
        const auto table = m_deps.app->special_status();
        // A missing table counts as empty. The conditional makes a temporary, which the range-for
        // keeps alive for the whole loop.
        for (const SpecialStatus& entry : table ? *table : SpecialStatusTable{}) {
            for (const std::string& id : entry.statusIds) {
                if (id != *first)
                    continue;
                for (const std::string& wanted : entry.statusIds)
                    for (const StatusItem& s : show)
                        if (s.statusId.value_or("") == wanted)
                            matched.push_back(wanted);
                // "null" marks a status that the table lists but that found no partner, unlike an
                // empty candidate, where no entry lists it. The search then goes on, and the
                // entry's extra note is kept for the single message.
                candidate = matched.size() >= 2 ? entry.newId : std::string("null");
                pendingExtra = entry.subResumeId;
            }
            if (candidate && *candidate != "null")
                break;
        }
    }
    const std::string extraText = Present(pendingExtra) ? Text(pendingExtra) : std::string();

    if (candidate && *candidate != "null") {
        const std::string title = Text(*candidate + "_title");
        const std::string gif = WithGifExtension(Text(*candidate + "_gif"));
        std::string key, help;
        // With the test tables, "0x30200001" and "0x30200002" give the key "0x302000010x30200002",
        // the title of "0x30299999", and both help texts on separate lines. Ids follow the table's
        // order, not the record's, which keeps the key stable between readings.
        for (const std::string& id : matched) {
            key += id;
            help += Text(id + "_resume") + "\n";
        }
        if (Present(extraText))
            help += "\n" + extraText;
        if (!Present(title) && !Present(help) && !Present(gif))
            return;
        if (cStatusID() == key) {
            Info("当前存储：" + key + "，不显示！");
            return;
        }
        SetStatus(key, cStatusArg());
        Show(createMessageModelWithTitle(title, help, gif));
        return;
    }

    // The first item with any text wins. This walks statusList rather than show, so a state report
    // such as "0x10101005" can be displayed too.
    for (const StatusItem& item : record->statusList) {
        if (!item.statusId || item.statusId->empty()) {
            Error("⚠️statusID 异常！！！:" +
                  std::string(item.statusId ? "\"\"" : "(no id)"));
            continue;
        }
        const std::string& id = *item.statusId;
        const std::string title = Text(id + "_title");
        std::string help = Text(id + "_resume");
        std::string gif = Text(id + "_gif");
        if (!Present(title) && !Present(help) && !Present(gif))
            continue;
        if (candidate == std::optional<std::string>("null") && Present(extraText))
            help += "\n\n" + extraText;
        gif = WithGifExtension(gif);
        const std::optional<std::string>& arg = item.arg1;
        // Returns instead of continuing, so a later status does not replace the one on display.
        // The same id with a new argument is shown again, as its help text may differ.
        if (cStatusID() == id && cStatusArg() == arg) {
            Info("当前存储：" + EscapeForLog(id) + "，不显示！");
            return;
        }
        SetStatus(id, arg);
        if (arg && Present(*arg)) {
            // The argument is itself a table key: "paper_list_0x03" gives "A4", so "Load %Text%
            // paper." becomes "Load A4 paper." Only the first placeholder form found, in this
            // order, is replaced: "A %@ B %Text%" becomes "A %@ B A4".
            const std::string argText = Text(*arg);
            for (const char* placeholder : {"%Text%", "%@", "%txeT%", "@%"}) {
                const std::string p = placeholder;
                if (help.find(p) == std::string::npos)
                    continue;
                std::string replaced;
                std::size_t start = 0;
                // Searches the original help and resumes past each hit, so a placeholder inside
                // the inserted text is not expanded again and the loop must end.
                for (std::size_t at; (at = help.find(p, start)) != std::string::npos;
                     start = at + p.size())
                    replaced += help.substr(start, at - start) + argText;
                help = replaced + help.substr(start);
                break;
            }
        }
        Show(createMessageModelWithTitle(title, help, gif));
        return;
    }
}

} // namespace vx::statusmonitor
