# The hardening Debian builds its own packages with: fortified string and
# memory calls, a strong stack protector, read-only relocations bound at
# start-up, position-independent programs. Off for the sanitizer and fuzz
# builds, whose instrumentation stands in for it and which fortified
# functions would only hide faults from.
option(VORLAN_HARDENING "Build with fortify, stack protector and full RELRO" ON)
if(VORLAN_HARDENING AND NOT VORLAN_SANITIZE AND NOT VORLAN_FUZZ)
  # _FORTIFY_SOURCE needs optimisation; a Debug build would only warn.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
