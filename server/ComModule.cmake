# Helpers for the two COM modules (rivurorudo.dll and tsstore.dll): type libraries compiled from
# IDL with widl, and the module library built from sources, resources and a .def file.
include_guard(GLOBAL)

# Wine's oaidl.idl is imported, not copied; its stdole2.tlb is imported by every library. A type
# library is made for the target's pointer size and imports Wine's stdole2.tlb of the same size:
# the 32-bit one comes with wine32:i386.
set(WINE_IDL_DIR /usr/include/wine/wine/windows CACHE PATH "Wine's system IDL files (libwine-dev)")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(WIDL_TARGET --win32)
  set(WINE_TLB_DIR /usr/lib/i386-linux-gnu/wine/i386-windows CACHE PATH "Wine's 32-bit system type libraries")
else()
  set(WIDL_TARGET --win64)
  set(WINE_TLB_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows CACHE PATH "Wine's 64-bit system type libraries")
endif()

# com_type_library(<target> <idl> <output.tlb> [INCLUDE dirs...] [LIBRARY dirs...] [DEPENDS targets...]
#                  [IMPORTS idl files it includes or imports...])
function(com_type_library target idl output)
  cmake_parse_arguments(TLB "" "" "INCLUDE;LIBRARY;DEPENDS;IMPORTS" ${ARGN})
  set(options -t ${WIDL_TARGET} -I ${WINE_IDL_DIR} -L ${WINE_TLB_DIR})
  foreach(dir ${TLB_INCLUDE})
    list(APPEND options -I ${dir})
  endforeach()
  foreach(dir ${TLB_LIBRARY})
    list(APPEND options -L ${dir})
  endforeach()
  set(depends ${idl} ${TLB_IMPORTS})
  foreach(dependency ${TLB_DEPENDS})
    get_target_property(tlbFile ${dependency} TYPELIB_FILE)
    list(APPEND depends ${dependency} ${tlbFile})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${WIDL_EXECUTABLE} ${options} -o ${output} ${idl}
    DEPENDS ${depends}
    COMMENT "Type library ${output}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${output})
  set_target_properties(${target} PROPERTIES TYPELIB_FILE ${output})
endfunction()

# com_module(<target> SOURCES... RC <file.rc> DEF <file.def> MAP <version script> RESOURCES files... LIBRARIES libs...)
# Windows: <target>.dll with the resources and the .def's exports. Natively: lib<target>.so that
# exports only what the version script names.
function(com_module target)
  cmake_parse_arguments(MOD "" "RC;DEF;MAP" "SOURCES;RESOURCES;LIBRARIES;DEPENDS" ${ARGN})
  if(WIN32)
    add_library(${target} SHARED ${MOD_SOURCES} ${MOD_RC} ${MOD_DEF})
    set_target_properties(${target} PROPERTIES PREFIX "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      # The exports are __stdcall, decorated as _DllGetClassObject@12 and so on; the .def names
      # them undecorated, and the linker binds each name to its decorated symbol and exports the
      # plain name, which regsvr32 and GetProcAddress look up, at the .def's ordinal.
      target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
    endif()
    set_source_files_properties(${MOD_RC} PROPERTIES OBJECT_DEPENDS "${MOD_RESOURCES}")
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(MOD_DEPENDS)
      add_dependencies(${target} ${MOD_DEPENDS})
    endif()
  else()
    add_library(${target} SHARED ${MOD_SOURCES})
    target_link_options(${target} PRIVATE -Wl,--version-script=${MOD_MAP})
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${MOD_MAP})
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${MOD_LIBRARIES})
endfunction()
