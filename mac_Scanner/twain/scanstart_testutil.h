// Test helper of the scan tests: the facade on the simulated scanner with
// the TWAIN entry in state 5, warnings recorded, and frames in inches.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mac_Scanner/twain/capability.h"
#include "mac_Scanner/twain/dsentry_testutil.h"
#include "mac_Scanner/twain/dsscan.h"
#include "mac_Scanner/twain/facadesim_testutil.h"
#include "mac_Scanner/twain/portchoice.h"

namespace twaintest {

inline TW_IMAGELAYOUT Layout(float left, float top, float right, float bottom)
{
    TW_IMAGELAYOUT layout{};
    layout.Frame =
        TW_FRAME{FloatToFIX32(left), FloatToFIX32(top), FloatToFIX32(right), FloatToFIX32(bottom)};
    return layout;
}

// The facade on the simulated scanner, the entry in state 5.
class ScanStart : public twaintest::EntryTest
{
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        m_sim = std::make_unique<twaintest::FacadeSim>();
        m_presenter = std::make_shared<twaintest::RecordingPresenter>();
        SetWarningPresenter(m_presenter);
        // Texts are their keys.
        SetDataSourceBundle(
            std::make_shared<vx::twain::Bundle>(*vx::twain::Bundle::Open(MakeBundle("Scan", {}))));
        m_pages = m_root + "/pages";
        ASSERT_TRUE(twaintest::MakeDirs(m_pages));
        g_PSM.setDeps(m_sim->Deps(m_pages));
        SetPortChoice(kPortUsb, "", "");
        Open();
        gCurrentState.store(STATE5);
        // A small frame: 1.0 x 0.8 inch on the flatbed, 4.2 x 5.9 in the feeder.
        SetCurrentImageLayout(Layout(0, 0, 1.0f, 0.8f));
        VXDSM_SetRecording(1);
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitForScanThread(60000));
        SetScanThreadStarterForTesting({});
        SetScanProgressWindowFactory({});
        LeaveScanState(STATE4);
        g_PSM.setDeps(DefaultFacadeDeps());
        m_sim.reset();
        SetWarningPresenter(nullptr);
        SetDataSourceBundle(nullptr);
        EntryTest::TearDown();
    }

    void Feeder(int source = kSourceFeeder)
    {
        VXQD7176_ScanImgSetting::currentScanImgSetting().setScanSource(std::uint8_t(source));
        SetCurrentImageLayout(Layout(0, 0, 4.2f, 5.9f));
    }

    // Cancels as the given page starts, as the progress window's button does.
    void CancelAtPage(int page)
    {
        SetScanProgressWindowFactory([page] {
            auto window = std::make_shared<twaintest::RecordingWindow>();
            window->onPage = [page](twaintest::RecordingWindow& w, int at) {
                if (at >= page && !w.canceled.exchange(true))
                    g_PSM.cancelScan(true);
            };
            return window;
        });
    }

    std::unique_ptr<twaintest::FacadeSim> m_sim;
    std::shared_ptr<twaintest::RecordingPresenter> m_presenter;
    std::string m_pages;
};

} // namespace twaintest
