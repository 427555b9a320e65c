<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ro_RO">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Ajutor</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Despre</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Previzualizare</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scanare</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Închidere</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Instrument de decupare</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Instrument mână</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Mărire</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Micșorare</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Ștergere previzualizare</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Unități</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Inci</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Milimetri</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Pixeli</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>L</translation>
    </message>
    <message>
        <source>H</source>
        <translation>Î</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Dimensiune</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Setări de bază</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Setări avansate</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Ajustarea imaginii</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Scanare din</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Geamul pentru documente</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Alimentator automat de documente</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Alimentator automat de documente (duplex automat)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Mod culoare</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Alb-negru</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Tonuri de gri</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Color (24 de biți)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Rezoluție</translation>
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
        <translation>Dimensiune scanare</translation>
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
        <translation>A5 orizontal</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Dimensiune completă</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Carte de vizită</translation>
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
        <translation>Personalizat</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Resetare</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Setări rapide</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Toate implicite</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Fără titlu</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Detalii</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salvare</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Ștergere</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>S-a atins numărul maxim de setări rapide. Ștergeți una înainte de a salva alta.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Există deja o setare rapidă cu acest nume. O înlocuiți?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Introduceți un nume pentru setarea rapidă.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Introduceți un nume pentru setarea rapidă:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>Scanerul nu a fost găsit. Verificați dacă este pornit și conectat.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Procesarea imaginii</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Eliminare raster</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Activat</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Dezactivat</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Corecție decolorare</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Niciuna</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Scăzută</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medie</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Ridicată</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Rotire</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Fără rotire</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° în sensul acelor de ceasornic</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° în sens invers acelor de ceasornic</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Luminozitate/contrast</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Gamma/prag</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogramă</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Curbă de tonuri</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Canal de culoare</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Roșu</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Verde</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Albastru</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Luminozitate</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Implicite</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Prag</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Medie</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Abatere std.</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Mediană</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Pixeli</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Alegeți curba de tonuri</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Niciuna</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Supraexpunere</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Subexpunere</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Contrast ridicat</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Negativ</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Umplerea găurilor</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Extindere</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Restrângere</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Mai multe setări</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Tip imagine</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Versiune:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright © Varnix Co., Ltd. Toate drepturile rezervate.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Progresul scanării</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Se scanează</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anulare</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Mesaj</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Ștergeți imaginea de previzualizare?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Nu există suficientă memorie sau spațiu pe disc pentru a finaliza scanarea.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>Imaginea este prea mare. Alegeți o zonă de scanare mai mică sau o rezoluție mai mică.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>Valoarea este în afara intervalului.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Introduceți o valoare.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Scanare act de identitate</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Pagină sus/jos</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Jumătate de pagină stânga/dreapta</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Jumătate de pagină sus/jos</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>Latura lungă A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Decupare automată</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Îndreptare automată</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Sus</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Jos</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Stânga</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Dreapta</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Scanare alăturată</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Asistent de scanare</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Tip conexiune</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Imagine</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Text și imagine</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Optimizarea zgomotului</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Albirea marginilor</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>Port USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Conectare scaner</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Alimentator automat de documente (duplex manual)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Sursă automată</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Culoare automată</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 lung</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 lung</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 lung</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter lung</translation>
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
        <translation>16K lung</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement lung</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 lung</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive lung</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Dimensiune automată alimentator</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>A apărut o eroare internă.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>Scanerul se încălzește. Așteptați și încercați din nou.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>Scanerul este în uz. Încercați din nou mai târziu.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>Scanerul nu a putut fi deschis.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Blocaj de hârtie. Scoateți hârtia blocată și încercați din nou.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>Nu există hârtie în alimentatorul de documente.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>Conexiunea de rețea a fost întreruptă.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>Conexiunea USB a fost întreruptă.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>Scanerul nu a răspuns la timp.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>Scanerul nu poate fi accesat.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>A apărut o eroare de driver.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>O scanare a fost pornită de la panoul scanerului.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>Capacul alimentatorului este deschis. Închideți-l și încercați din nou.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>Alimentatorul de documente nu este conectat.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>Scanerul nu poate fi accesat în rețea. Verificați conexiunea de rețea.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>Scanarea a fost anulată la scaner.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>Scanerul nu acceptă această dimensiune de hârtie.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>Capacul scanerului este deschis. Închideți-l și încercați din nou.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>Scanerul nu are alimentator de documente.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>Scanerul nu este pregătit.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>Scanarea este dezactivată pe scaner.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Alimentatorul nu a preluat hârtia. Reîncărcați hârtia și încercați din nou.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Pagina</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Dimensiunea imaginii</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Zona imaginii</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Orientare</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Sus</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Stânga</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Omite paginile goale</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Umple găurile</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Elimină fundalul</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Semiton</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Utilizare USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Căutare automată în rețea</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Introducerea manuală a adresei</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Reîmprospătare</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Se caută în rețea...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Următorul</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Întoarceți cartea de identitate pe geam pentru a scana verso.</translation>
    </message>
</context>
</TS>
