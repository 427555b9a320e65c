// The settings model: fresh and reset values, the device defaults, the keys
// of the settings file and the archive.
#include "mac_Scanner/twain/scanimgsetting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "mac_Scanner/twain/settingkeys.h"
#include "mac_Scanner/twain/twaintest_util.h"
#include "platform/twain/plist.h"

namespace {

// Compares channel by channel, so two swapped colours count as a difference.
bool Equal(ST_CHANNEL a, ST_CHANNEL b)
{
    return a.gray == b.gray && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The literals for scan size, gamma, threshold, halftone and orientation are the starting values
// of the defaults record, so this test holds only while no getDefaultValue call has gone before it
// in the process. Tests that must not depend on that compare with a newly made object instead.
TEST(FreshSettings, HaveTheInitialValues)
{
    // Nothing changed the process-wide defaults in this test.
    VXQD7176_ScanImgSetting s;
    EXPECT_EQ(s.scanSource(), 0);
    EXPECT_EQ(s.colorMode(), 2);
    EXPECT_EQ(s.resolution(), 4);
    EXPECT_EQ(s.scanSize(), 0);
    EXPECT_EQ(s.gamma(), 1.0);
    EXPECT_EQ(s.threshold(), 127);
    EXPECT_EQ(s.isHalfTone(), 0);
    EXPECT_EQ(s.orientation(), 0);
    EXPECT_EQ(s.colorCorrection(), 2);
    // Fresh fills are 0, unlike the 2.5 that resetBasicSetting gives; the next test relies on this
    // difference.
    EXPECT_EQ(s.topPixelToFill(), 0.0f);
    EXPECT_EQ(s.rightPixelToFill(), 0.0f);
    EXPECT_TRUE(Equal(s.brightness(), ST_CHANNEL{}));
    // The histogram is allocated by every constructor, so the pointer is valid without any further
    // call. Entry 255 is looked at as well as the count, so the zeroing has to reach into the
    // array and not just the first members.
    ASSERT_NE(s.histogram(), nullptr);
    EXPECT_EQ(s.histogram()->count, 0);
    EXPECT_EQ(s.histogram()->gray[255], 0);
    // The shared instance is one object for the process.
    EXPECT_EQ(&VXQD7176_ScanImgSetting::currentScanImgSetting(),
              &VXQD7176_ScanImgSetting::currentScanImgSetting());
}

TEST(FreshSettings, ResetBasicSetsTheFillsTo2Point5AndKeepsTheRest)
{
    VXQD7176_ScanImgSetting s;
    // Each value set here differs from its fresh one, so the checks after the reset cannot pass on
    // values that were never touched. The fills need no setter, as they start at 0 and have to
    // become 2.5.
    s.setScanSource(2);
    s.setColorMode(0);
    s.setResolution(6);
    s.setAutoCrop(1);
    s.setDenoise(1);
    s.setPaperSize(7);
    s.setSideToSideScan(1);
    s.setColorCorrection(0);
    // Descreen and rotation belong to resetImageProcess and gamma to resetGammaThreshold, so the
    // basic reset must leave these three alone.
    s.setDescreen(1);
    s.setRotation(3);
    s.setGamma(2.2);
    s.resetBasicSetting();
    EXPECT_EQ(s.scanSource(), 0);
    EXPECT_EQ(s.colorMode(), 2);
    EXPECT_EQ(s.resolution(), 4);
    EXPECT_EQ(s.autoCrop(), 0);
    EXPECT_EQ(s.denoise(), 0);
    EXPECT_EQ(s.PaperSize(), 0);
    EXPECT_EQ(s.sideToSideScan(), 0);
    EXPECT_EQ(s.colorCorrection(), 2);
    // Exact comparison is sound here because 2.5 has an exact binary form.
    for (float fill :
         {s.topPixelToFill(), s.leftPixelToFill(), s.bottomPixelToFill(), s.rightPixelToFill()})
        EXPECT_EQ(fill, 2.5f);
    // Left as they were.
    EXPECT_EQ(s.descreen(), 1);
    EXPECT_EQ(s.rotation(), 3);
    EXPECT_EQ(s.gamma(), 2.2);
}

struct ResetCase
{
    const char* name;
    int what;
    // True means the group must be back at its reset value after the call, false that it must
    // still hold what the test set.
    bool imageProcess, brightness, toneCurve, gamma, threshold; // reset or kept
};

// gtest finds this overload through the type's namespace and prints the case name on a failure
// instead of the bytes of the struct.
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class AdvancedReset : public ::testing::TestWithParam<ResetCase>
{};

TEST_P(AdvancedReset, ResetsExactlyItsGroup)
{
    const ResetCase& c = GetParam();
    VXQD7176_ScanImgSetting s;
    // No channel is 0, so a kept value can be told from a reset one in every colour.
    const ST_CHANNEL set{1, 2, 3, 4};
    s.setDescreen(1);
    s.setFadecorrect(2);
    s.setRotation(3);
    s.setBrightness(set);
    s.setContrast(set);
    s.setToneCurve(set);
    // Gamma 2.0 and threshold 10 differ from the starting defaults 1.0 and 127, and also from the
    // 1.8 and 72 that the last test installs.
    s.setGamma(2.0);
    s.setThreshold(10);
    s.resetAdvancedSetting(c.what);
    // Comparing the outcome with the flag tests both directions at once: with the flag true the
    // value must be 0, with it false it must not be.
    EXPECT_EQ(s.fadecorrect() == 0, c.imageProcess);
    EXPECT_EQ(s.descreen() == 0 && s.rotation() == 0, c.imageProcess);
    EXPECT_EQ(Equal(s.brightness(), ST_CHANNEL{}) && Equal(s.contrast(), ST_CHANNEL{}),
              c.brightness);
    EXPECT_EQ(Equal(s.toneCurve(), ST_CHANNEL{}), c.toneCurve);
    // Taken from a new object rather than from literals, so the check follows whatever defaults
    // are in force when it runs.
    const VXQD7176_ScanImgSetting fresh; // the defaults in force
    EXPECT_EQ(s.gamma() == fresh.gamma(), c.gamma);
    EXPECT_EQ(s.threshold() == fresh.threshold(), c.threshold);
}

// The lambda turns each case's name into the test's name. gtest accepts only letters, digits and
// underscores there, so the case for -1 spells its number out. The cases 5 and -1 stand for
// arguments outside the two known ones, on either side of them.
INSTANTIATE_TEST_SUITE_P(
    Groups, AdvancedReset,
    ::testing::Values(ResetCase{"AllAdjustments", 1, true, true, true, true, true},
                      ResetCase{"ThresholdOnly", 0, false, false, false, false, true},
                      ResetCase{"FiveChangesNothing", 5, false, false, false, false, false},
                      ResetCase{"MinusOneChangesNothing", -1, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The calls build on each other. Argument 3 must change nothing, 0 must restore gamma while
// threshold stays at 10, and only then does 1 restore the threshold. Swapping the last two calls
// would make the check for 10 fail.
TEST(GammaThresholdReset, ByItsArgument)
{
    const VXQD7176_ScanImgSetting fresh; // the defaults in force
    VXQD7176_ScanImgSetting s;
    s.setGamma(2.0);
    s.setThreshold(10);
    s.resetGammaThreshold(3);
    EXPECT_EQ(s.gamma(), 2.0);
    s.resetGammaThreshold(0);
    EXPECT_EQ(s.gamma(), fresh.gamma());
    EXPECT_EQ(s.threshold(), 10);
    s.resetGammaThreshold(1);
    EXPECT_EQ(s.threshold(), fresh.threshold());
}

// Pins the text behind each constant, because files already written are found by that text and not
// by the constant's name. The two cannot be derived from each other: pList_sideToSideScan stands
// for "SideToSideScan", and BNRHistogramChangeNotification for "BNRHistogramChanged". Spellings
// such as "Desreen" and "edgeWithe" are part of the format and have to stay as they are.
TEST(SettingsFileKeys, EveryKeyText)
{
    const std::pair<const char*, const char*> keys[] = {
        {pList_CurrentChoose, "CurrentChoose"},
        {pList_QuickSetName, "QuickSetName"},
        {pList_SourceSet, "SourceSet"},
        {pList_ScanSource, "ScanSource"},
        {pList_ColorMode, "ColorMode"},
        {pList_Resolution, "Resolution"},
        {pList_ScanSize, "ScanSize"},
        {pList_Desreen, "Desreen"},
        {pList_Fade, "Fade"},
        {pList_Rotation, "Rotation"},
        {pList_edgeWithe, "edgeWithe"},
        {pList_topPixelToFill, "topPixelToFill"},
        {pList_bottomPixelToFill, "bottomPixelToFill"},
        {pList_leftPixelToFill, "leftPixelToFill"},
        {pList_rightPixelToFill, "rightPixelToFill"},
        {pList_AutoDeskew, "AutoDeskew"},
        {pList_AutoCrop, "AutoCrop"},
        {pList_Denoise, "Denoise"},
        {pList_sideToSideScan, "SideToSideScan"},
        {pList_removeBackground, "removeBackground"},
        {pList_MoreSetting, "MoreSetting"},
        {pList_Master, "Master"},
        {pList_Red, "Red"},
        {pList_Green, "Green"},
        {pList_Blue, "Blue"},
        {pList_BrightnessContrast, "BrightnessContrast"},
        {pList_Brightness, "Brightness"},
        {pList_Contrast, "Contrast"},
        {pList_channelBrightness, "channelBrightness"},
        {pList_GammaThreshold, "GammaThreshold"},
        {pList_Gamma, "Gamma"},
        {pList_Threshold, "Threshold"},
        {pList_ToneCurve, "ToneCurve"},
        {pList_Tone, "Tone"},
        {pList_channelTone, "channelTone"},
        {pList_Histogram, "Histogram"},
        {pList_channelHistogram, "channelHistogram"},
        {pList_ScanRectArea, "ScanRectArea"},
        {pList_OriginX, "OriginX"},
        {pList_OriginY, "OriginY"},
        {pList_SizeWidth, "SizeWidth"},
        {pList_SizeHeight, "SizeHeight"},
        {pList_PortSetting, "PortSetting"},
        {pList_PortType, "PortType"},
        {pList_PortIP, "PortIP"},
        {pList_PortBonjourIP, "PortBonjourIP"},
        {BNRHistogramChangeNotification, "BNRHistogramChanged"},
    };
    // EXPECT_STREQ compares the characters; comparing the pointers would say nothing about the
    // text.
    for (const auto& [constant, text] : keys)
        EXPECT_STREQ(constant, text);
}

TEST(SettingsFileKeys, TheFileLiesInThePreferencesFolder)
{
    // Only the composed path is compared and no file is opened, so the root need not exist.
    vx::paths::SetRoot("/nonexistent-root-for-the-name");
    EXPECT_EQ(
        TwainSettingsFilePath(),
        "/nonexistent-root-for-the-name/home/Library/Preferences/com.varnix.twain.qd7176.plist");
    // The root is process-wide, so it is set back for the tests that follow.
    vx::paths::SetRoot("");
}

// Every property set to a value that differs from both the fresh and the
// zero value.
void SetEverything(VXQD7176_ScanImgSetting& s)
{
    s.setScanSource(200); // above 127: charValue's sign must not lose it
    s.setColorMode(1);
    s.setResolution(6);
    s.setScanSize(9);
    s.setDescreen(1);
    s.setFadecorrect(3);
    s.setRotation(2);
    // Mixed signs and four different sizes show a lost sign or a swapped channel after the round
    // trip.
    s.setBrightness({-100, 20, -30, 40});
    s.setContrast({5, -6, 7, -8});
    s.setGamma(1.8);
    s.setThreshold(200);
    // This and several properties below, such as blankPage, orientation and the fills, are not
    // archived. They are set all the same, so that finding 0 in the decoded object proves they
    // were left out.
    s.setIsHalfTone(1);
    s.setIsMergeScan(1);
    s.setToneCurve({1, 2, 3, 4});
    s.setAutoDeskew(1);
    s.setAutoCrop(1);
    s.setBlankPage(1);
    s.setFillHole(1);
    s.setAutoDetectADFSize(1);
    s.setDenoise(1);
    s.setRemoveBackground(1);
    s.setOrientation(1);
    s.setColorCorrection(3);
    s.setPaperSize(12);
    s.setSideToSideScan(1);
    s.setTopPixelToFill(1.5f);
    s.setLeftPixelToFill(2.5f);
    s.setBottomPixelToFill(3.5f);
    s.setRightPixelToFill(4.5f);
}

// Encodes a fully set object, turns the dictionary into XML text, parses that text again and
// decodes the result. Going through text also covers what a written file would do to the numbers,
// which handing the same dictionary straight to initWithCoder would not.
TEST(Archive, KeepsExactlyTheListedFields)
{
    VXQD7176_ScanImgSetting s;
    SetEverything(s);
    vx::twain::PlistPtr dict(plist_new_dict());
    s.encodeWithCoder(static_cast<plist_t>(dict.get()));
    // Through the bytes of a real property list and back.
    char* xml = nullptr;
    std::uint32_t length = 0;
    // The library allocates the text and the caller has to release it; PlistPtr owns nodes, not
    // this buffer.
    plist_to_xml(static_cast<plist_t>(dict.get()), &xml, &length);
    const vx::twain::PlistPtr reread = vx::twain::ParsePlist(std::string_view(xml, length));
    // Freed before the parsed nodes are used, so these must not point into the text.
    std::free(xml);
    const auto d = VXQD7176_ScanImgSetting::initWithCoder(static_cast<plist_t>(reread.get()));
    ASSERT_TRUE(d);
    // Kept.
    EXPECT_EQ(d->scanSource(), 200);
    EXPECT_EQ(d->colorMode(), 1);
    EXPECT_EQ(d->resolution(), 6);
    EXPECT_EQ(d->scanSize(), 9);
    EXPECT_EQ(d->descreen(), 1);
    EXPECT_EQ(d->fadecorrect(), 3);
    EXPECT_EQ(d->rotation(), 2);
    EXPECT_EQ(d->autoDeskew(), 1);
    EXPECT_EQ(d->autoCrop(), 1);
    EXPECT_EQ(d->denoise(), 1);
    EXPECT_EQ(d->sideToSideScan(), 1);
    EXPECT_EQ(d->removeBackground(), 1);
    // Exact equality is intended: the real has to come back from its text form as the same double.
    EXPECT_EQ(d->gamma(), 1.8);
    EXPECT_EQ(d->threshold(), 200);
    EXPECT_TRUE(Equal(d->brightness(), ST_CHANNEL{-100, 20, -30, 40}));
    EXPECT_TRUE(Equal(d->contrast(), ST_CHANNEL{5, -6, 7, -8}));
    EXPECT_TRUE(Equal(d->toneCurve(), ST_CHANNEL{1, 2, 3, 4}));
    // Cleared: not in the archive, and a decoded object starts from zero.
    EXPECT_EQ(d->isHalfTone(), 0);
    EXPECT_EQ(d->isMergeScan(), 0);
    EXPECT_EQ(d->blankPage(), 0);
    EXPECT_EQ(d->fillHole(), 0);
    EXPECT_EQ(d->autoDetectADFSize(), 0);
    EXPECT_EQ(d->orientation(), 0);
    EXPECT_EQ(d->colorCorrection(), 0);
    EXPECT_EQ(d->PaperSize(), 0);
    EXPECT_EQ(d->topPixelToFill(), 0.0f);
    EXPECT_EQ(d->leftPixelToFill(), 0.0f);
    EXPECT_EQ(d->bottomPixelToFill(), 0.0f);
    EXPECT_EQ(d->rightPixelToFill(), 0.0f);
    ASSERT_NE(d->histogram(), nullptr);
    // Each object owns its own histogram, so a decoded one must not share the pointer of its
    // source.
    EXPECT_NE(d->histogram(), s.histogram());
    // Thirteen integers, one real and three channel arrays make 17 keys. A property added to
    // encodeWithCoder fails here until the list and this count are brought up to date.
    EXPECT_EQ(plist_dict_get_size(static_cast<plist_t>(dict.get())), 17u);
}

TEST(Archive, AnEmptyOrForeignArchiveDecodesToZero)
{
    // An array stands in for the foreign archive: key lookups in it find nothing, so every
    // property falls back to 0. Colour mode is the telling one, as it would be 2 if decoding began
    // from the fresh values.
    vx::twain::PlistPtr array(plist_new_array());
    const auto d = VXQD7176_ScanImgSetting::initWithCoder(static_cast<plist_t>(array.get()));
    EXPECT_EQ(d->colorMode(), 0);
    EXPECT_EQ(d->gamma(), 0.0);
    // In a list of two, red is the second number and green is already past the end.
    EXPECT_EQ(VXQD7176_ScanImgSetting::channelWithArray({7, 8}).red, 8);
    EXPECT_EQ(VXQD7176_ScanImgSetting::channelWithArray({7, 8}).green, 0);
}

class ArchiveFile : public twaintest::PrivateRoot
{};

TEST_F(ArchiveFile, TheSharedInstanceIsWrittenToThePrivateFolder)
{
    // The shared instance keeps 99 for the rest of the process; tests that check fresh values
    // therefore make their own objects.
    VXQD7176_ScanImgSetting::currentScanImgSetting().setThreshold(99);
    ASSERT_TRUE(VXQD7176_ScanImgSetting::archiverSetting());
    // The folder name carries the effective user id, so the expected path is built at run time.
    const std::string path =
        m_root + "/tmp/vxtwain-" + std::to_string(::geteuid()) + "/kn0855.archive";
    struct stat st
    {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits; what remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const vx::twain::PlistPtr read = vx::twain::ReadPlistFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(VXQD7176_ScanImgSetting::initWithCoder(static_cast<plist_t>(read.get()))->threshold(),
              99);
    // The file now exists from the first call, so this one has to write over it.
    ASSERT_TRUE(VXQD7176_ScanImgSetting::archiverSetting()); // replaced, not refused
}

// One thread keeps replacing brightness while the other reads it. If setter and getter did not
// share a lock, a read could catch some channels from one write and some from the next.
TEST(SharedValues, FourChannelsAreReadWhole)
{
    VXQD7176_ScanImgSetting s;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Both values have four equal channels, so any mixture shows up as unequal ones, for
        // example 1, 1, -1, -1. The zeros read before the first write are equal too and do not
        // count as torn.
        for (int i = 0; !stop.load(); ++i)
            s.setBrightness(i % 2 ? ST_CHANNEL{1, 1, 1, 1} : ST_CHANNEL{-1, -1, -1, -1});
    });
    // Torn reads are counted and judged after the join. An ASSERT inside the loop could leave the
    // test with the thread still joinable, and destroying such a std::thread terminates the
    // process.
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        const ST_CHANNEL c = s.brightness();
        torn += !(c.gray == c.red && c.red == c.green && c.green == c.blue);
    }
    // Has to come before the join, since the writer loops until it sees this flag.
    stop.store(true);
    writer.join();
    EXPECT_EQ(torn, 0);
}

struct Counter : PreviewReprocessor
{
    int calls = 0;
    void processPreviewImage() override { ++calls; }
};

TEST(SettingNotice, AsksTheObserverToReprocess)
{
    Counter observer;
    settingChangedNotificationCallback(nullptr, &observer, BNRHistogramChangeNotification, nullptr,
                                       nullptr);
    // A null observer must be skipped without a call, so the count stays at 1 after two notices.
    settingChangedNotificationCallback(nullptr, nullptr, BNRHistogramChangeNotification, nullptr,
                                       nullptr);
    EXPECT_EQ(observer.calls, 1);
}

// The device defaults are process-wide and nothing sets them back: this test
// comes last.
TEST(DeviceDefaults, ReachNewObjectsAndResets)
{
    // Made before the defaults change, so it still carries the old ones until its reset further
    // down.
    VXQD7176_ScanImgSetting before;
    // A record of another project, with a gamma of 18 and a threshold of 72.
    Struct_DeviceInfo record = *get_deviceInfo("KS785ADN Series");
    // The record is a copy, so changing its project leaves the table entry untouched for other
    // users.
    record.project = 9575;
    VXQD7176_ScanImgSetting::getDefaultValue(&record);
    const double gamma = 1.8;
    const int threshold = 72;
    // Checks the premise first: 18 from the record becomes 18 / 10.0 = 1.8. If the device
    // functions ever answer differently, the test stops here and not at a puzzling mismatch below.
    ASSERT_EQ(vendor_default_gamma(&record), 18);
    ASSERT_EQ(vendor_default_threshold(&record), threshold);
    VXQD7176_ScanImgSetting after;
    EXPECT_EQ(after.gamma(), gamma);
    EXPECT_EQ(after.threshold(), threshold);
    EXPECT_EQ(after.scanSize(), vendor_default_papersize(&record));
    EXPECT_EQ(after.orientation(), vendor_default_orientation(&record));
    EXPECT_EQ(after.isHalfTone(), vendor_default_halftone(&record));
    // Neither 3.3 nor 5 is an old or a new default, so the final checks pass only if argument 2
    // really restored both values from the new record.
    before.setGamma(3.3);
    before.setThreshold(5);
    before.resetGammaThreshold(2);
    EXPECT_EQ(before.gamma(), gamma);
    EXPECT_EQ(before.threshold(), threshold);
}

} // namespace
