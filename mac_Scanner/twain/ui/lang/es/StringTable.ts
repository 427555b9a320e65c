<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Puerto</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vista previa</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Escanear</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Herramienta de recorte</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Herramienta de mano</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Acercar</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Alejar</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Borrar vista previa</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Unidades</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Pulgadas</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Milímetros</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Píxeles</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>An</translation>
    </message>
    <message>
        <source>H</source>
        <translation>Al</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Configuración básica</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Configuración avanzada</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Ajuste de imagen</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Escanear desde</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Cristal de documentos</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Alimentador automático de documentos</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Alimentador automático de documentos (dúplex automático)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Modo de color</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Blanco y negro</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Escala de grises</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Color (24 bits)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Resolución</translation>
    </message>
    <message>
        <source>ResolutionUnit</source>
        <translation>ppp</translation>
    </message>
    <message>
        <source>75 Resolution</source>
        <translation>75 ppp</translation>
    </message>
    <message>
        <source>150 Resolution</source>
        <translation>150 ppp</translation>
    </message>
    <message>
        <source>300 Resolution</source>
        <translation>300 ppp</translation>
    </message>
    <message>
        <source>600 Resolution</source>
        <translation>600 ppp</translation>
    </message>
    <message>
        <source>1200 Resolution</source>
        <translation>1200 ppp</translation>
    </message>
    <message>
        <source>Scan Size</source>
        <translation>Tamaño de escaneo</translation>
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
        <translation>A5 horizontal</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Tamaño completo</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Carta</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Tarjeta de visita</translation>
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
        <translation>Personalizado</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Restablecer</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Ajustes rápidos</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Todo predeterminado</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Sin título</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Detalles</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>Se ha alcanzado el número máximo de ajustes rápidos. Elimine uno antes de guardar otro.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Ya existe un ajuste rápido con este nombre. ¿Desea reemplazarlo?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Introduzca un nombre para el ajuste rápido.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Introduzca un nombre para el ajuste rápido:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>No se encuentra el escáner. Compruebe que está encendido y conectado.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Procesamiento de imagen</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Destramado</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Activado</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Desactivado</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Corrección de desvanecimiento</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Baja</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Alta</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Rotación</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Sin rotación</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° en sentido horario</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° en sentido antihorario</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Brillo/contraste</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Gamma/umbral</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histograma</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Curva de tonos</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Canal de color</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rojo</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Verde</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Azul</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brillo</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Predeterminados</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Umbral</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Desv. estándar</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Mediana</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Píxeles</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Elegir curva de tonos</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Sobreexposición</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Subexposición</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Alto contraste</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Negativo</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Relleno de perforaciones</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Desplegar</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Plegar</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Más ajustes</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Tipo de imagen</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Versión:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright © Varnix Co., Ltd. Todos los derechos reservados.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Progreso del escaneo</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Escaneando</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>¿Desea borrar la imagen de vista previa?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>No hay suficiente memoria o espacio en disco para completar el escaneo.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>La imagen es demasiado grande. Elija un área de escaneo menor o una resolución más baja.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>El valor está fuera del intervalo.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Introduzca un valor.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Escaneo de documento de identidad</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Página arriba/abajo</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Media página izquierda/derecha</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Media página arriba/abajo</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>Lado largo A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Recorte automático</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Enderezado automático</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Arriba</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Abajo</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Izquierda</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Derecha</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Escaneo lado a lado</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Asistente de escaneo</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Tipo de conexión</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texto</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Imagen</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Texto e imagen</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Optimización de ruido</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Blanqueado de bordes</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>Puerto USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Conectar escáner</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Alimentador automático de documentos (dúplex manual)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Origen automático</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Color automático</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 largo</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 largo</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 largo</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Carta largo</translation>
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
        <translation>16K largo</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement largo</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 largo</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Ejecutivo</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Ejecutivo largo</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Tamaño automático del alimentador</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Se ha producido un error interno.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>El escáner se está calentando. Espere e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>El escáner está en uso. Inténtelo más tarde.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>No se puede abrir el escáner.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Atasco de papel. Retire el papel atascado e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>No hay papel en el alimentador de documentos.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>Se ha interrumpido la conexión de red.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>Se ha interrumpido la conexión USB.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>El escáner no ha respondido a tiempo.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>No se puede acceder al escáner.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Se ha producido un error del controlador.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>Se ha iniciado un escaneo desde el panel del escáner.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>La cubierta del alimentador está abierta. Ciérrela e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>El alimentador de documentos no está conectado.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>No se puede acceder al escáner por la red. Compruebe la conexión de red.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>El escaneo se ha cancelado en el escáner.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>El escáner no admite este tamaño de papel.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>La tapa del escáner está abierta. Ciérrela e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>El escáner no tiene alimentador de documentos.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>El escáner no está listo.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>El escaneo está desactivado en el escáner.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>El alimentador no ha recogido el papel. Vuelva a cargar el papel e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Página</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Tamaño de imagen</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Área de imagen</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Orientación</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Arriba</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Izquierda</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Omitir páginas en blanco</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Rellenar perforaciones</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Quitar fondo</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Semitono</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Usar USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Buscar en la red automáticamente</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Introducir la dirección a mano</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Buscando en la red...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Dé la vuelta a la tarjeta de identidad sobre el cristal para escanear el reverso.</translation>
    </message>
</context>
</TS>
