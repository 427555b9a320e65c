// What a print dialog sends for a queue's PPD: every option of the PPD with
// its marked choice, after the user's own choices were marked over the
// defaults. The dialog checks the choices against the PPD's constraints
// first; Conflicts() says how many it would report.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vx::testing {

class DialogOptions
{
public:
    explicit DialogOptions(const std::string& ppdPath) : m_ppd(ppdOpenFile(ppdPath.c_str()))
    {
        if (m_ppd)
            ppdMarkDefaults(m_ppd.get());
    }

    bool ok() const { return m_ppd != nullptr; }
    ppd_file_t* ppd() const { return m_ppd.get(); }

    // Marks one choice as a user would pick it; false when the PPD has no
    // such option or choice.
    bool Choose(const std::string& option, const std::string& choice)
    {
        ppd_option_t* o = ppdFindOption(m_ppd.get(), option.c_str());
        if (!o || !ppdFindChoice(o, choice.c_str()))
            return false;
        ppdMarkOption(m_ppd.get(), option.c_str(), choice.c_str());
        return true;
    }

    // Conflicting option pairs among the marked choices.
    int Conflicts() const { return ppdConflicts(m_ppd.get()); }

    // "name=choice" for every option of every group, in the PPD's order.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> out;
        ppd_file_t* p = m_ppd.get();
        for (int g = 0; g < p->num_groups; ++g)
            for (int i = 0; i < p->groups[g].num_options; ++i) {
                const ppd_option_t& o = p->groups[g].options[i];
                if (ppd_choice_t* c = ppdFindMarkedChoice(p, o.keyword))
                    out.push_back(std::string(o.keyword) + "=" + c->choice);
            }
        return out;
    }

    // The same as one CUPS option text ("a=b c=d").
    std::string SentText() const
    {
        std::string text;
        for (const std::string& item : Sent())
            text += (text.empty() ? "" : " ") + item;
        return text;
    }

private:
    struct Close
    {
        void operator()(ppd_file_t* p) const noexcept { ppdClose(p); }
    };
    std::unique_ptr<ppd_file_t, Close> m_ppd;
};

// The paths of the PPDs in `folder`, sorted by file name.
inline std::vector<std::string> PpdsIn(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".ppd") == 0)
                out.push_back(folder + "/" + n);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace vx::testing
