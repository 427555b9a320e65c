<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="he_IL">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>עזרה</translation>
    </message>
    <message>
        <source>About</source>
        <translation>אודות</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>יציאה</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>תצוגה מקדימה</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>סריקה</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>סגירה</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>כלי חיתוך</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>כלי יד</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>התקרבות</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>התרחקות</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>ניקוי תצוגה מקדימה</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>יחידות</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>אינצ׳ים</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>מילימטרים</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>פיקסלים</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>רוחב</translation>
    </message>
    <message>
        <source>H</source>
        <translation>גובה</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>גודל</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>הגדרות בסיסיות</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>הגדרות מתקדמות</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>כוונון תמונה</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>סריקה מתוך</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>משטח זכוכית</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>מזין מסמכים אוטומטי</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>מזין מסמכים אוטומטי (דו-צדדי אוטומטי)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>מצב צבע</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>שחור-לבן</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>גווני אפור</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>צבע (24 סיביות)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>רזולוציה</translation>
    </message>
    <message>
        <source>ResolutionUnit</source>
        <translation>dpi</translation>
    </message>
    <message>
        <source>75 Resolution</source>
        <translation>75 dpi</translation>
    </message>
    <message>
        <source>150 Resolution</source>
        <translation>150 dpi</translation>
    </message>
    <message>
        <source>300 Resolution</source>
        <translation>300 dpi</translation>
    </message>
    <message>
        <source>600 Resolution</source>
        <translation>600 dpi</translation>
    </message>
    <message>
        <source>1200 Resolution</source>
        <translation>1200 dpi</translation>
    </message>
    <message>
        <source>Scan Size</source>
        <translation>גודל סריקה</translation>
    </message>
    <message>
        <source>A4 Size</source>
        <translation>A4</translation>
    </message>
    <message>
        <source>A5 Size</source>
        <translation>A5</translation>
    </message>
    <message>
        <source>A6 Size</source>
        <translation>A6</translation>
    </message>
    <message>
        <source>A5 Landscape Size</source>
        <translation>A5 לרוחב</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>גודל מלא</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>כרטיס ביקור</translation>
    </message>
    <message>
        <source>Legal Size</source>
        <translation>Legal</translation>
    </message>
    <message>
        <source>Folio Size</source>
        <translation>Folio</translation>
    </message>
    <message>
        <source>Custom Size</source>
        <translation>מותאם אישית</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>איפוס</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>הגדרות מהירות</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>הכול לברירת המחדל</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>ללא שם</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>פרטים</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>שמירה</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>מחיקה</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>הגעת למספר המרבי של הגדרות מהירות. יש למחוק אחת לפני שמירת חדשה.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>כבר קיימת הגדרה מהירה בשם זה. להחליף אותה?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>יש להזין שם להגדרה המהירה.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>הזן שם להגדרה המהירה:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>הסורק לא נמצא. ודא שהוא מופעל ומחובר.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>עיבוד תמונה</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>הסרת רשת</translation>
    </message>
    <message>
        <source>On</source>
        <translation>פועל</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>כבוי</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>תיקון דהייה</translation>
    </message>
    <message>
        <source>None</source>
        <translation>ללא</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>נמוך</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>בינוני</translation>
    </message>
    <message>
        <source>High</source>
        <translation>גבוה</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>סיבוב</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>ללא סיבוב</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° בכיוון השעון</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° נגד כיוון השעון</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>בהירות/ניגודיות</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>גמא/סף</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>היסטוגרמה</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>עקומת גוונים</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>ערוץ צבע</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>אדום</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>ירוק</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>כחול</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>בהירות</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>ניגודיות</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>ברירות מחדל</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>גמא</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>סף</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>ממוצע</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>סטיית תקן</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>חציון</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>פיקסלים</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>בחירת עקומת גוונים</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>ללא</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>חשיפת יתר</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>תת-חשיפה</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>ניגודיות גבוהה</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>נגטיב</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>מילוי חורים</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>הרחבה</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>כיווץ</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>הגדרות נוספות</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>סוג תמונה</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>גרסה:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>זכויות יוצרים © Varnix Co., Ltd. כל הזכויות שמורות.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>אישור</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>התקדמות הסריקה</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>סורק</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ביטול</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>הודעה</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>לנקות את תמונת התצוגה המקדימה?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>אין מספיק זיכרון או שטח דיסק כדי להשלים את הסריקה.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>התמונה גדולה מדי. בחר אזור סריקה קטן יותר או רזולוציה נמוכה יותר.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>הערך מחוץ לטווח.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>יש להזין ערך.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>סריקת תעודה מזהה</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>עמוד למעלה/למטה</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>חצי עמוד שמאלה/ימינה</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>חצי עמוד למעלה/למטה</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>צד ארוך A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>חיתוך אוטומטי</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>יישור אוטומטי</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>למעלה</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>למטה</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>שמאל</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>ימין</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>סריקה זה לצד זה</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>מסייע הסריקה</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>סוג חיבור</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>טקסט</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>תמונה</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>טקסט ותמונה</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>אופטימיזציית רעש</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>הלבנת שוליים</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>יציאת USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>חיבור סורק</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>מזין מסמכים אוטומטי (דו-צדדי ידני)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>מקור אוטומטי</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>צבע אוטומטי</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 ארוך</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 ארוך</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 ארוך</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter ארוך</translation>
    </message>
    <message>
        <source>B4</source>
        <translation>B4</translation>
    </message>
    <message>
        <source>11x17</source>
        <translation>11x17</translation>
    </message>
    <message>
        <source>8K</source>
        <translation>8K</translation>
    </message>
    <message>
        <source>16K</source>
        <translation>16K</translation>
    </message>
    <message>
        <source>16K Long</source>
        <translation>16K ארוך</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement ארוך</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 ארוך</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive ארוך</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>גודל מזין אוטומטי</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>אירעה שגיאה פנימית.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>הסורק מתחמם. המתן ונסה שוב.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>הסורק נמצא בשימוש. נסה שוב מאוחר יותר.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>לא ניתן לפתוח את הסורק.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>חסימת נייר. הוצא את הנייר התקוע ונסה שוב.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>אין נייר במזין המסמכים.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>חיבור הרשת נותק.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>חיבור ה-USB נותק.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>הסורק לא הגיב בזמן.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>אין גישה לסורק.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>אירעה שגיאת מנהל התקן.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>סריקה הופעלה מלוח הבקרה של הסורק.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>מכסה המזין פתוח. סגור אותו ונסה שוב.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>מזין המסמכים אינו מחובר.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>לא ניתן להגיע לסורק ברשת. בדוק את חיבור הרשת.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>הסריקה בוטלה בסורק.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>הסורק אינו תומך בגודל נייר זה.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>מכסה הסורק פתוח. סגור אותו ונסה שוב.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>לסורק אין מזין מסמכים.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>הסורק אינו מוכן.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>הסריקה מושבתת בסורק.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>המזין לא משך את הנייר. טען מחדש את הנייר ונסה שוב.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>עמוד</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>גודל תמונה</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>שטח תמונה</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>כיוון</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>למעלה</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>שמאלה</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>דלג על דפים ריקים</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>מילוי חורי ניקוב</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>הסרת רקע</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>חצי גוון</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>שימוש ב-USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>חיפוש אוטומטי ברשת</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>הזנת כתובת ידנית</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>רענון</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>מחפש ברשת...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>הבא</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>הפוך את תעודת הזהות על משטח הזכוכית כדי לסרוק את הצד האחורי.</translation>
    </message>
</context>
</TS>
