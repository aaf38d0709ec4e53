# cmake -DOUTPUT=<file> -DBASE=<folder> -DINPUTS=<a;b;...> -P ConcatKernels.cmake
# Writes the inputs one after the other, each introduced by a #line so that
# compiler messages name the source file and line.
set(text "")
foreach(input ${INPUTS})
  file(READ ${input} body)
  file(RELATIVE_PATH name ${BASE} ${input})
  string(APPEND text "#line 1 \"${name}\"\n${body}\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
