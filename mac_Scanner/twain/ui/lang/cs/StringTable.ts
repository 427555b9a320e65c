<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Nápověda</translation>
    </message>
    <message>
        <source>About</source>
        <translation>O aplikaci</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Náhled</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Skenovat</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Oříznutí</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Ručička</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Přiblížit</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Oddálit</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Vymazat náhled</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Jednotky</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Palce</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Milimetry</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Pixely</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>Š</translation>
    </message>
    <message>
        <source>H</source>
        <translation>V</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Velikost</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Základní nastavení</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Pokročilé nastavení</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Úprava obrazu</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Zdroj</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Skleněná deska</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Automatický podavač dokumentů</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Automatický podavač dokumentů (automatický oboustranný)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Barevný režim</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Černobíle</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Stupně šedi</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Barevně (24 bitů)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Rozlišení</translation>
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
        <translation>Velikost skenu</translation>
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
        <translation>A5 na šířku</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Plná velikost</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Vizitka</translation>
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
        <translation>Vlastní</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Obnovit</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Rychlá nastavení</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Vše výchozí</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Bez názvu</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Podrobnosti</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Uložit</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Smazat</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>Bylo dosaženo maximálního počtu rychlých nastavení. Před uložením dalšího jedno smažte.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Rychlé nastavení s tímto názvem již existuje. Nahradit ho?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Zadejte název rychlého nastavení.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Zadejte název rychlého nastavení:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>Skener nebyl nalezen. Zkontrolujte, zda je zapnutý a připojený.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Zpracování obrazu</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Odstranění rastru</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Zap.</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Vyp.</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Korekce vyblednutí</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Žádná</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Nízká</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Střední</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Vysoká</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Otočení</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Bez otočení</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° po směru hodinových ručiček</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° proti směru hodinových ručiček</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Jas/kontrast</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Gama/práh</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Tónová křivka</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Barevný kanál</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Červená</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Zelená</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Modrá</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Jas</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Výchozí</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gama</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Práh</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Průměr</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Směr. odchylka</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Medián</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Pixely</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Výběr tónové křivky</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Žádná</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Přeexponování</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Podexponování</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Vysoký kontrast</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Negativ</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Vyplnění děr</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Rozbalit</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Sbalit</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Další nastavení</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Typ obrazu</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Verze:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>© Varnix Co., Ltd. Všechna práva vyhrazena.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Průběh skenování</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Skenování</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Zrušit</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Zpráva</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Vymazat obraz náhledu?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Nedostatek paměti nebo místa na disku k dokončení skenování.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>Obraz je příliš velký. Zvolte menší oblast skenování nebo nižší rozlišení.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>Hodnota je mimo rozsah.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Zadejte hodnotu.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Skenování průkazu</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Stránka nahoru/dolů</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Půl stránky vlevo/vpravo</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Půl stránky nahoru/dolů</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>Dlouhá strana A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Automatické oříznutí</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Automatické vyrovnání</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Nahoře</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Dole</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Vlevo</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Vpravo</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Skenování vedle sebe</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Průvodce skenováním</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Typ připojení</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Obraz</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Text a obraz</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Potlačení šumu</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Zesvětlení okrajů</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>Port USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Připojit skener</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Automatický podavač dokumentů (ruční oboustranný)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Automatický zdroj</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Automatická barva</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 dlouhý</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 dlouhý</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 dlouhý</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter dlouhý</translation>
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
        <translation>16K dlouhý</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement dlouhý</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 dlouhý</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive dlouhý</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Velikost podavače</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Došlo k interní chybě.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>Skener se zahřívá. Počkejte a zkuste to znovu.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>Skener se používá. Zkuste to později.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>Skener nelze otevřít.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Uvíznutý papír. Odstraňte uvíznutý papír a zkuste to znovu.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>V podavači není papír.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>Síťové připojení bylo přerušeno.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>Připojení USB bylo přerušeno.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>Skener neodpověděl včas.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>Ke skeneru nelze přistupovat.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Došlo k chybě ovladače.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>Skenování bylo spuštěno z panelu skeneru.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>Kryt podavače je otevřený. Zavřete ho a zkuste to znovu.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>Podavač není připojen.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>Skener není v síti dostupný. Zkontrolujte síťové připojení.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>Skenování bylo zrušeno na skeneru.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>Skener tuto velikost papíru nepodporuje.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>Kryt skeneru je otevřený. Zavřete ho a zkuste to znovu.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>Skener nemá podavač dokumentů.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>Skener není připraven.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>Skenování je na skeneru zakázáno.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Podavač papír nezachytil. Vložte papír znovu a zkuste to znovu.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Stránka</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Velikost obrazu</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Rozsah obrazu</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Orientace</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Nahoru</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Doleva</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Vynechat prázdné stránky</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Vyplnit otvory</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Odstranit pozadí</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Polotóny</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Použít USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Automaticky hledat v síti</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Zadat adresu ručně</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Obnovit</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Hledání v síti...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Další</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Otočte průkaz na skle, aby se naskenovala jeho zadní strana.</translation>
    </message>
</context>
</TS>
