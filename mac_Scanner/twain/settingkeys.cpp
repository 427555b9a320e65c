/*
 * Fixes the texts under which scan settings are stored, and builds the path of the settings file
 * they belong to. The quoted text, not the variable's name, is what ends up in stored data, so
 * changing a literal cuts off values saved under the old one. Including the header is what makes
 * the arrays visible elsewhere: a const array at namespace scope is private to its source file
 * unless an extern declaration comes first.
 */
#include "mac_Scanner/twain/settingkeys.h"

#include "platform/paths/paths.h"

const char pList_CurrentChoose[] = "CurrentChoose";
const char pList_QuickSetName[] = "QuickSetName";
const char pList_SourceSet[] = "SourceSet";
const char pList_ScanSource[] = "ScanSource";
const char pList_ColorMode[] = "ColorMode";
const char pList_Resolution[] = "Resolution";
const char pList_ScanSize[] = "ScanSize";
// Spelling and letter case are part of the key, here as in edgeWithe below.
const char pList_Desreen[] = "Desreen";
const char pList_Fade[] = "Fade";
const char pList_Rotation[] = "Rotation";
const char pList_edgeWithe[] = "edgeWithe";
const char pList_topPixelToFill[] = "topPixelToFill";
const char pList_bottomPixelToFill[] = "bottomPixelToFill";
const char pList_leftPixelToFill[] = "leftPixelToFill";
const char pList_rightPixelToFill[] = "rightPixelToFill";
const char pList_AutoDeskew[] = "AutoDeskew";
const char pList_AutoCrop[] = "AutoCrop";
const char pList_Denoise[] = "Denoise";
const char pList_sideToSideScan[] = "SideToSideScan";
const char pList_removeBackground[] = "removeBackground";
const char pList_MoreSetting[] = "MoreSetting";
const char pList_Master[] = "Master";
const char pList_Red[] = "Red";
const char pList_Green[] = "Green";
const char pList_Blue[] = "Blue";
const char pList_BrightnessContrast[] = "BrightnessContrast";
const char pList_Brightness[] = "Brightness";
const char pList_Contrast[] = "Contrast";
const char pList_channelBrightness[] = "channelBrightness";
const char pList_GammaThreshold[] = "GammaThreshold";
const char pList_Gamma[] = "Gamma";
const char pList_Threshold[] = "Threshold";
const char pList_ToneCurve[] = "ToneCurve";
const char pList_Tone[] = "Tone";
const char pList_channelTone[] = "channelTone";
const char pList_Histogram[] = "Histogram";
const char pList_channelHistogram[] = "channelHistogram";
const char pList_ScanRectArea[] = "ScanRectArea";
const char pList_OriginX[] = "OriginX";
const char pList_OriginY[] = "OriginY";
const char pList_SizeWidth[] = "SizeWidth";
const char pList_SizeHeight[] = "SizeHeight";
const char pList_PortSetting[] = "PortSetting";
const char pList_PortType[] = "PortType";
const char pList_PortIP[] = "PortIP";
const char pList_PortBonjourIP[] = "PortBonjourIP";

// Names a notice, not a stored setting; its text ends in "Changed", unlike the variable's name.
const char BNRHistogramChangeNotification[] = "BNRHistogramChanged";

// Joins the path anew on each call and neither creates nor checks the file.
std::string TwainSettingsFilePath()
{
    return vx::paths::PreferencesDir() + "/com.varnix.twain.qd7176.plist";
}
