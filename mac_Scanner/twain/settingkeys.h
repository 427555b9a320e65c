// The keys of the data source's settings file "com.varnix.twain.qd7176.plist"
// (the quick settings keep their sets under them), and the name of the local
// notice the adjustment panels post after every tone change.
#pragma once

#include <string>

extern const char pList_CurrentChoose[];
extern const char pList_QuickSetName[];
extern const char pList_SourceSet[];
extern const char pList_ScanSource[];
extern const char pList_ColorMode[];
extern const char pList_Resolution[];
extern const char pList_ScanSize[];
extern const char pList_Desreen[];
extern const char pList_Fade[];
extern const char pList_Rotation[];
extern const char pList_edgeWithe[];
extern const char pList_topPixelToFill[];
extern const char pList_bottomPixelToFill[];
extern const char pList_leftPixelToFill[];
extern const char pList_rightPixelToFill[];
extern const char pList_AutoDeskew[];
extern const char pList_AutoCrop[];
extern const char pList_Denoise[];
extern const char pList_sideToSideScan[]; // "SideToSideScan", with a capital S
extern const char pList_removeBackground[];
extern const char pList_MoreSetting[];
extern const char pList_Master[];
extern const char pList_Red[];
extern const char pList_Green[];
extern const char pList_Blue[];
extern const char pList_BrightnessContrast[];
extern const char pList_Brightness[];
extern const char pList_Contrast[];
extern const char pList_channelBrightness[];
extern const char pList_GammaThreshold[];
extern const char pList_Gamma[];
extern const char pList_Threshold[];
extern const char pList_ToneCurve[];
extern const char pList_Tone[];
extern const char pList_channelTone[];
extern const char pList_Histogram[];
extern const char pList_channelHistogram[];
extern const char pList_ScanRectArea[];
extern const char pList_OriginX[];
extern const char pList_OriginY[];
extern const char pList_SizeWidth[];
extern const char pList_SizeHeight[];
extern const char pList_PortSetting[];
extern const char pList_PortType[];
extern const char pList_PortIP[];
extern const char pList_PortBonjourIP[];

extern const char BNRHistogramChangeNotification[]; // "BNRHistogramChanged"

// The settings file: "com.varnix.twain.qd7176.plist" in the user's
// preferences folder.
std::string TwainSettingsFilePath();
