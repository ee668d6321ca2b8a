# cmake -DNM=nm -DMODULE=lib.so -DNAMESPACES="platform;app" -DOUTPUT=prefix -P ModuleImports.cmake
#
# Lists what a loadable module takes from the program that loads it: every symbol of the
# module in our own namespaces. The program links with both lists:
#   prefix.undefined  (linker options) the ones the module leaves undefined, so the program
#                     keeps the objects that define them even when it does not use them;
#   prefix.dynamic    (dynamic list) all of them, so the program exports its copies and the
#                     module binds to them: one run loop, one settings store, one
#                     application, and the program's copies of inline functions' statics.
# A list is rewritten only when it changes, so the program relinks only then.
execute_process(COMMAND "${NM}" -D --format=posix "${MODULE}"
    OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()

# Itanium names hold each namespace as <length><name>.
set(encoded "")
foreach(namespace ${NAMESPACES})
    string(LENGTH "${namespace}" length)
    list(APPEND encoded "${length}${namespace}")
endforeach()
list(JOIN encoded "|" alternatives)
set(ours "^_Z.*[^0-9](${alternatives})")

string(REPLACE "\n" ";" lines "${table}")
set(undefined "")
set(dynamic "{\n")
foreach(line ${lines})
    if(NOT line MATCHES "^([^ ]+) ([A-Za-z]) ")
        continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_2}")
    if(NOT name MATCHES "${ours}")
        continue()
    endif()
    string(APPEND dynamic "    ${name};\n")
    if(type STREQUAL "U")
        string(APPEND undefined "--undefined=${name}\n")
    endif()
endforeach()
string(APPEND dynamic "};\n")

foreach(kind undefined dynamic)
    file(WRITE "${OUTPUT}.${kind}.new" "${${kind}}")
    file(COPY_FILE "${OUTPUT}.${kind}.new" "${OUTPUT}.${kind}" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUTPUT}.${kind}.new")
endforeach()
