<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hu_HU">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Súgó</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Névjegy</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Előnézet</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Beolvasás</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Bezárás</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Vágóeszköz</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Kéz eszköz</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Nagyítás</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Kicsinyítés</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Előnézet törlése</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Mértékegység</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Hüvelyk</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Milliméter</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Képpont</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>Sz</translation>
    </message>
    <message>
        <source>H</source>
        <translation>M</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Méret</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Alapbeállítások</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Speciális beállítások</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Képbeállítás</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Beolvasás innen</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Dokumentumüveg</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Automatikus lapadagoló</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Automatikus lapadagoló (automatikus kétoldalas)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Színmód</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Fekete-fehér</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Szürkeárnyalatos</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Színes (24 bites)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Felbontás</translation>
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
        <translation>Beolvasási méret</translation>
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
        <translation>A5 fekvő</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Teljes méret</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Névjegykártya</translation>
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
        <translation>Egyéni</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Visszaállítás</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Gyorsbeállítások</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Minden alapértelmezett</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Névtelen</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Részletek</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Mentés</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Törlés</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>Elérte a gyorsbeállítások legnagyobb számát. Új mentése előtt töröljön egyet.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Már létezik ilyen nevű gyorsbeállítás. Lecseréli?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Adja meg a gyorsbeállítás nevét.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Adja meg a gyorsbeállítás nevét:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>A lapolvasó nem található. Ellenőrizze, hogy be van-e kapcsolva és csatlakoztatva.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Képfeldolgozás</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Raszter eltávolítása</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Be</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Ki</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Fakulás javítása</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Nincs</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Alacsony</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Közepes</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Magas</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Forgatás</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Nincs forgatás</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° az óramutató járásával megegyezően</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° az óramutató járásával ellentétesen</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Fényerő/kontraszt</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Gamma/küszöb</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Hisztogram</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Tónusgörbe</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Színcsatorna</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Vörös</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Zöld</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Kék</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Fényerő</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontraszt</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Alapértékek</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Küszöb</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Átlag</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Szórás</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Medián</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Képpontok</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Tónusgörbe kiválasztása</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Nincs</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Túlexponálás</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Alulexponálás</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Nagy kontraszt</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Negatív</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Lyukak kitöltése</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Kibontás</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Összecsukás</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>További beállítások</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Képtípus</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Verzió:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright © Varnix Co., Ltd. Minden jog fenntartva.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Beolvasás folyamata</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Beolvasás</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Mégse</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Üzenet</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Törli az előnézeti képet?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Nincs elég memória vagy lemezterület a beolvasás befejezéséhez.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>A kép túl nagy. Válasszon kisebb beolvasási területet vagy kisebb felbontást.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>Az érték a tartományon kívül esik.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Adjon meg egy értéket.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Személyi igazolvány beolvasása</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Lap fel/le</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Fél lap balra/jobbra</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Fél lap fel/le</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>A5 hosszú oldal</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Automatikus vágás</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Automatikus kiegyenesítés</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Fent</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Lent</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Bal</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Jobb</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Egymás melletti beolvasás</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Beolvasási segéd</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Kapcsolat típusa</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Szöveg</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Kép</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Szöveg és kép</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Zajoptimalizálás</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Szélek kifehérítése</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>USB-port</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Lapolvasó csatlakoztatása</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Automatikus lapadagoló (kézi kétoldalas)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Automatikus forrás</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Automatikus szín</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 hosszú</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 hosszú</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 hosszú</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter hosszú</translation>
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
        <translation>16K hosszú</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement hosszú</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 hosszú</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive hosszú</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Lapadagoló automatikus mérete</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Belső hiba történt.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>A lapolvasó bemelegszik. Várjon, majd próbálja újra.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>A lapolvasó használatban van. Próbálja újra később.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>A lapolvasó nem nyitható meg.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Papírelakadás. Távolítsa el az elakadt papírt, majd próbálja újra.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>Nincs papír a lapadagolóban.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>A hálózati kapcsolat megszakadt.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>Az USB-kapcsolat megszakadt.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>A lapolvasó nem válaszolt időben.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>A lapolvasó nem érhető el.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Illesztőprogram-hiba történt.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>A beolvasás a lapolvasó kezelőpaneljéről indult.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>A lapadagoló fedele nyitva van. Zárja be, majd próbálja újra.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>A lapadagoló nincs csatlakoztatva.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>A lapolvasó nem érhető el a hálózaton. Ellenőrizze a hálózati kapcsolatot.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>A beolvasást a lapolvasón megszakították.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>A lapolvasó nem támogatja ezt a papírméretet.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>A lapolvasó fedele nyitva van. Zárja be, majd próbálja újra.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>A lapolvasónak nincs lapadagolója.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>A lapolvasó nem áll készen.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>A beolvasás le van tiltva a lapolvasón.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>A lapadagoló nem húzta be a papírt. Helyezze be újra a papírt, majd próbálja újra.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Oldal</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Képméret</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Képterület</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Tájolás</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Fel</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Balra</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Üres oldalak kihagyása</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Lyukak kitöltése</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Háttér eltávolítása</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Féltónus</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>USB használata</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Automatikus keresés a hálózaton</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Cím kézi megadása</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Frissítés</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Keresés a hálózaton...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Tovább</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Fordítsa meg a személyi igazolványt az üvegen a hátoldal beolvasásához.</translation>
    </message>
</context>
</TS>
