<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Ajuda</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Sobre</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Porta</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Pré-visualizar</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Digitalizar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Ferramenta de recorte</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Ferramenta de mão</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Ampliar</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Reduzir</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Limpar pré-visualização</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Unidades</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Polegadas</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Milímetros</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Pixels</translation>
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
        <translation>A</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamanho</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Configurações básicas</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Configurações avançadas</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Ajuste de imagem</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Digitalizar de</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Vidro de documentos</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Alimentador automático de documentos</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Alimentador automático de documentos (frente e verso automático)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Modo de cor</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Preto e branco</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Escala de cinza</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Cor (24 bits)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Resolução</translation>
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
        <translation>Tamanho da digitalização</translation>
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
        <translation>A5 paisagem</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Tamanho total</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Carta</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Cartão de visita</translation>
    </message>
    <message>
        <source>Legal Size</source>
        <translation>Ofício (Legal)</translation>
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
        <translation>Redefinir</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Configurações rápidas</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Tudo padrão</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Sem título</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Detalhes</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salvar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Excluir</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>O número máximo de configurações rápidas foi atingido. Exclua uma antes de salvar outra.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Já existe uma configuração rápida com este nome. Deseja substituí-la?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Digite um nome para a configuração rápida.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Digite um nome para a configuração rápida:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>O scanner não foi encontrado. Verifique se está ligado e conectado.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Processamento de imagem</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Remover retícula</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ativado</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Desativado</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Correção de desbotamento</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Nenhuma</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Baixa</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Média</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Alta</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Rotação</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Sem rotação</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° no sentido horário</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° no sentido anti-horário</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Brilho/contraste</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Gama/limiar</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histograma</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Curva de tons</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Canal de cor</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Vermelho</translation>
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
        <translation>Brilho</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Padrões</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gama</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Limiar</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Média</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Desvio padrão</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Mediana</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Pixels</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Escolher curva de tons</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Nenhuma</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Superexposição</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Subexposição</translation>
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
        <translation>Preenchimento de furos</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Expandir</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Recolher</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Mais configurações</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Tipo de imagem</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Versão:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright © Varnix Co., Ltd. Todos os direitos reservados.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Progresso da digitalização</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Digitalizando</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Mensagem</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Limpar a imagem de pré-visualização?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Não há memória ou espaço em disco suficiente para concluir a digitalização.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>A imagem é muito grande. Escolha uma área menor ou uma resolução mais baixa.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>O valor está fora do intervalo.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Digite um valor.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Digitalização de documento de identidade</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Página acima/abaixo</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Meia página esquerda/direita</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Meia página acima/abaixo</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>Lado longo A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Recorte automático</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Endireitamento automático</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Superior</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Inferior</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Esquerda</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Direita</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Digitalização lado a lado</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Assistente de digitalização</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Tipo de conexão</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texto</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Imagem</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Texto e imagem</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Otimização de ruído</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Branqueamento das bordas</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>Porta USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Conectar scanner</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Alimentador automático de documentos (frente e verso manual)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Origem automática</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Cor automática</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 longo</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 longo</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 longo</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Carta longo</translation>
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
        <translation>16K longo</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement longo</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 longo</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executivo</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executivo longo</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Ofício</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Tamanho automático do alimentador</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Ocorreu um erro interno.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>O scanner está aquecendo. Aguarde e tente novamente.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>O scanner está em uso. Tente novamente mais tarde.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>Não foi possível abrir o scanner.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Atolamento de papel. Remova o papel atolado e tente novamente.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>Não há papel no alimentador de documentos.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>A conexão de rede foi interrompida.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>A conexão USB foi interrompida.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>O scanner não respondeu a tempo.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>Não foi possível acessar o scanner.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Ocorreu um erro no driver.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>Uma digitalização foi iniciada no painel do scanner.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>A tampa do alimentador está aberta. Feche-a e tente novamente.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>O alimentador de documentos não está conectado.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>O scanner não está acessível pela rede. Verifique a conexão de rede.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>A digitalização foi cancelada no scanner.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>O scanner não suporta este tamanho de papel.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>A tampa do scanner está aberta. Feche-a e tente novamente.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>O scanner não tem alimentador de documentos.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>O scanner não está pronto.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>A digitalização está desativada no scanner.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>O alimentador não puxou o papel. Recoloque o papel e tente novamente.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Página</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Tamanho da imagem</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Área da imagem</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Orientação</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Para cima</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Para a esquerda</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Ignorar páginas em branco</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Preencher furos</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Remover fundo</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Meio-tom</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Usar USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Pesquisar a rede automaticamente</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Digitar o endereço manualmente</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Pesquisando a rede...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Avançar</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Vire a carteira de identidade sobre o vidro para digitalizar o verso.</translation>
    </message>
</context>
</TS>
