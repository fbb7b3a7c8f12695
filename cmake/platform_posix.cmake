# Libraries that the POSIX layers link with.
set(VELQO_PLATFORM_LIBS "")
# libsodium protects the stored dial-up password.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(velqo_platform PUBLIC PkgConfig::SODIUM)
list(APPEND VELQO_PLATFORM_LIBS PkgConfig::SODIUM)
# libcurl carries the pages of the internet route over HTTPS; libxml2 reads
# the carriers' answers.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
target_link_libraries(velqo_platform PUBLIC PkgConfig::CURL PkgConfig::LIBXML2)
list(APPEND VELQO_PLATFORM_LIBS PkgConfig::CURL PkgConfig::LIBXML2)
# OpenSSL carries the mail of the e-mail route over TLS (STARTTLS, or TLS
# from the first byte).
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET libssl libcrypto)
target_link_libraries(velqo_platform PUBLIC PkgConfig::OPENSSL)
list(APPEND VELQO_PLATFORM_LIBS PkgConfig::OPENSSL)
