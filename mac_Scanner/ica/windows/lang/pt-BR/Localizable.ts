<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Localizable</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Aguardando...</translation>
    </message>
    <message>
        <source>ProgressPrefix</source>
        <translation>Digitalizando: </translation>
    </message>
    <message>
        <source>ProgressSuffix</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Page:</source>
        <translation>Página:</translation>
    </message>
    <message>
        <source>ManualTips</source>
        <translation>Vire a pilha de folhas e coloque-a de volta no alimentador de documentos. A digitalização dos versos começa sozinha.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>SCAN_BE_DISABLE_MSG</source>
        <translation>A digitalização foi desativada no dispositivo. Ative-a no painel de controle do dispositivo e tente novamente.</translation>
    </message>
    <message>
        <source>DUPLEX_NOT_SUPPORT_600dpi_MSG</source>
        <translation>A digitalização frente e verso não está disponível a 600 dpi. Escolha uma resolução menor ou digitalize um lado só.</translation>
    </message>
    <message>
        <source>ADF_JAM_MSG</source>
        <translation>Há papel atolado no alimentador de documentos. Remova o papel atolado e tente novamente.</translation>
    </message>
    <message>
        <source>ADF_COVER_OPEN_MSG</source>
        <translation>A tampa do alimentador de documentos está aberta. Feche-a e tente novamente.</translation>
    </message>
    <message>
        <source>NON_ENGOUTH_SPACE_MSG</source>
        <translation>Não há espaço em disco suficiente para salvar a digitalização. Libere espaço e tente novamente.</translation>
    </message>
    <message>
        <source>The destination path specified was not found.</source>
        <translation>O caminho de destino especificado não foi encontrado.</translation>
    </message>
    <message>
        <source>UNCONNECT</source>
        <translation>O scanner não está conectado. Verifique o cabo ou a conexão de rede e tente novamente.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>O alimentador de documentos não puxou o papel. Recoloque as páginas no alimentador e tente novamente.</translation>
    </message>
</context>
</TS>
