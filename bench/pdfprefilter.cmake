# Blank-page removal and booklet imposition against a plain pass of the
# PDF-to-PDF filter over the same document.
vx_bench(pdfprefilter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pdfprefilter_bench.cpp
  LIBS vx_pdfprefilter vx_pdf_testing)
