# Libraries that the Win32 layers link with.
set(VELQO_PLATFORM_LIBS ws2_32 iphlpapi crypt32 rasapi32)
