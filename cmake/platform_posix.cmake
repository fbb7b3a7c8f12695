# Libraries that the POSIX layers link with.
set(VELQO_PLATFORM_LIBS "")
# libsodium protects the stored dial-up password.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(velqo_platform PUBLIC PkgConfig::SODIUM)
list(APPEND VELQO_PLATFORM_LIBS PkgConfig::SODIUM)
