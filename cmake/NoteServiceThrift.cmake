# The note service's Thrift client and processor, generated at build time by the thrift
# compiler from the sharing folder's interface definition. The sharer uses the clients;
# the loopback note-service peer of the tests uses the processors.
find_program(THRIFT_COMPILER thrift REQUIRED)
set(note_service_idl "${CMAKE_SOURCE_DIR}/src/sharing/NoteService.thrift")
set(note_service_out "${CMAKE_BINARY_DIR}/generated/noteservice")
set(note_service_sources NoteService_constants.cpp NoteService_types.cpp NoteStore.cpp UserStore.cpp)
list(TRANSFORM note_service_sources PREPEND "${note_service_out}/")
set(note_service_headers NoteService_constants.h NoteService_types.h NoteStore.h UserStore.h)
list(TRANSFORM note_service_headers PREPEND "${note_service_out}/")
add_custom_command(
    OUTPUT ${note_service_sources} ${note_service_headers}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${note_service_out}"
    COMMAND ${THRIFT_COMPILER} --gen cpp -out "${note_service_out}" "${note_service_idl}"
    COMMAND ${CMAKE_COMMAND} -E remove -f "${note_service_out}/NoteStore_server.skeleton.cpp"
        "${note_service_out}/UserStore_server.skeleton.cpp"
    DEPENDS "${note_service_idl}"
    COMMENT "Generating the note service's Thrift code"
    VERBATIM)
add_library(noteservice_thrift STATIC ${note_service_sources})
# Generated code is not ours to make warning-free: its headers are system headers here.
target_include_directories(noteservice_thrift SYSTEM PUBLIC "${CMAKE_BINARY_DIR}/generated")
target_link_libraries(noteservice_thrift PUBLIC PkgConfig::THRIFT)
target_compile_options(noteservice_thrift PRIVATE -w)
