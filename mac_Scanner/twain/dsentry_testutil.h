// Test helper of the TWAIN entry's tests: the data source's process-wide
// state put back to a freshly loaded bundle's before each test, triplets
// sent as the source manager sends them (through DS_Dispatch, after the
// first-call set-up), and answers read the way a host reads them.
#pragma once

#include <gtest/gtest.h>

#include <sys/sem.h>

#include "mac_Scanner/twain/dsentry.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dstoken.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/twaintest_util.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "platform/twain/dsm.h"
#include "tests/twainhost/containers.h"

namespace twaintest {

class EntryTest : public PrivateRoot
{
protected:
    void SetUp() override
    {
        PrivateRoot::SetUp();
        gCurrentState.store(STATE3);
        conditionCode.store(TWCC_SUCCESS);
        g_bGIMPClosed.store(false);
        g_xResolution.store(300.0f);
        g_yResolution.store(300.0f);
        xferMech.store(TW_INT16(TWSX_MEMORY));
        g_bIndicator.store(true);
        SetMainIdentifier("");
        VXQD7176_ScanImgSetting& s = VXQD7176_ScanImgSetting::currentScanImgSetting();
        s.setColorMode(2);
        s.setResolution(4);
        s.setScanSource(0);
        FillIdentity();
        SetCurrentImageLayout(GetDefaultImageLayout());
        g_PSM.clearScanedImages();
        g_PSM.currentPage.store(0);
        g_PSM.currentRow.store(0);
        SetAppIdentity();
    }
    void TearDown() override
    {
        VXDSM_SetRecording(0);
        SetMainScanWindowFactory({});
        if (gCurrentState.load() >= STATE5)
            gCurrentState.store(STATE4);
        if (gCurrentState.load() == STATE4)
            Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
        g_PSM.clearScanedImages();
        const int id = tokenSemaphore(tokenPath(kProjectNumber));
        if (id >= 0)
            ::semctl(id, 0, IPC_RMID);
        PrivateRoot::TearDown();
    }

    TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
    {
        return DS_Dispatch(&m_app, dg, dat, msg, data);
    }

    // DAT_STATUS: the condition code, which the source then clears.
    TW_UINT16 Condition()
    {
        TW_STATUS status{};
        EXPECT_EQ(Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }

    void Open() { ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_SUCCESS); }

    // A capability answer read back as a host reads it (the layout checked,
    // the handle disposed of); rc the triplet's answer.
    twainhost::Container GetCap(TW_UINT16 cap, TW_UINT16 msg, TW_UINT16* rc = nullptr)
    {
        TW_CAPABILITY request{};
        request.Cap = cap;
        request.ConType = TWON_DONTCARE16;
        const TW_UINT16 got = Call(DG_CONTROL, DAT_CAPABILITY, msg, &request);
        if (rc)
            *rc = got;
        twainhost::Container c;
        if (got == TWRC_SUCCESS || got == TWRC_CHECKSTATUS) {
            std::string why;
            EXPECT_TRUE(twainhost::ReadContainer(request.ConType, request.hContainer, &c, &why))
                << "capability 0x" << std::hex << cap << ": " << why;
            DisposeHandle(request.hContainer);
        } else {
            EXPECT_EQ(request.hContainer, nullptr);
        }
        return c;
    }

    TW_UINT16 SetCap(TW_UINT16 cap, TW_UINT16 conType, Handle container)
    {
        TW_CAPABILITY request{};
        request.Cap = cap;
        request.ConType = conType;
        request.hContainer = container;
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request);
        DisposeHandle(container);
        return rc;
    }

    TW_UINT16 SetOne(TW_UINT16 cap, TW_UINT16 itemType, std::int64_t value)
    {
        return SetCap(cap, TWON_ONEVALUE, twainhost::MakeOneValue(itemType, value));
    }

    // The callback messages the data source sent the source manager while
    // recording was on.
    static std::vector<TW_UINT16> SentMessages()
    {
        std::vector<TW_UINT16> sent;
        for (std::size_t i = 0; i < VXDSM_RecordCount(); ++i) {
            VXDSM_Record r{};
            if (VXDSM_GetRecord(i, &r) == 0 && r.kind == VXDSM_SOURCE_CALL &&
                r.dat == DAT_CALLBACK && r.msg == MSG_INVOKE_CALLBACK) {
                EXPECT_STREQ(r.origin, "Varnix KS875 Series TWAIN");
                sent.push_back(r.message);
            }
        }
        return sent;
    }

    TW_IDENTITY m_app{};

private:
    void SetAppIdentity()
    {
        m_app = TW_IDENTITY{};
        m_app.ProtocolMajor = 1;
        m_app.ProtocolMinor = 9;
        SetPascal(m_app.ProductName, "entry test");
    }
};

} // namespace twaintest
