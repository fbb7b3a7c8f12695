# The Win32 layers and the plugin DLL of the 32-bit Windows build.
#
# Remote access and ICMP are loaded at run time (LoadLibrary), so a machine
# without them still loads the plugin; the rest is linked.
set(VELQO_PLATFORM_LIBS ws2_32 crypt32 advapi32 winhttp secur32)

# Windows XP and later: nothing newer is called.
set(VELQO_WIN32_DEFINITIONS WINVER=0x0501 _WIN32_WINNT=0x0501 WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_definitions(velqo_platform PRIVATE ${VELQO_WIN32_DEFINITIONS})

# The C++ runtime goes inside the DLL, so that it imports only system DLLs.
set(VELQO_WIN32_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# The plugin target is made after this file is read: finish it at the end of
# the top-level directory.
function(velqo_win32_finish_plugin)
  target_sources(velqo_plugin PRIVATE ${PROJECT_SOURCE_DIR}/win/velqo.def)
  target_link_options(velqo_plugin PRIVATE ${VELQO_WIN32_STATIC_RUNTIME} -Wl,--enable-stdcall-fixup
    -Wl,--no-undefined)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL velqo_win32_finish_plugin)

# The test programs that run under wine.
if(EXISTS ${PROJECT_SOURCE_DIR}/win/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/win ${PROJECT_BINARY_DIR}/win)
endif()
