# What the Windows installer and the zip carry. The program and its resource file sit side by
# side at the top of the installation folder, where the program looks for "main.uir". The
# virtual board's stand-in for FTDI's driver goes into the zip only, in a folder of its own:
# put beside veld5170.exe it replaces the real driver, which an installed program must never
# pick up by accident.
#
# The text files a Windows user opens in Notepad carry Windows line ends (CR LF).
function(veld_windows_text source destination component)
    get_filename_component(name ${source} NAME)
    set(crlf ${CMAKE_CURRENT_BINARY_DIR}/windows-text/${destination}/${name})
    configure_file(${source} ${crlf} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${crlf} DESTINATION ${destination} COMPONENT ${component})
endfunction()

if(TARGET veld5170)
    install(TARGETS veld5170 RUNTIME DESTINATION . COMPONENT program)
    install(FILES ${PROJECT_SOURCE_DIR}/ui/resource/main.uir DESTINATION . COMPONENT program)
    veld_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/windows/README.txt . program)
endif()
if(TARGET veld_ftd2xx_dll)
    install(TARGETS veld_ftd2xx_dll RUNTIME DESTINATION virtual-board COMPONENT virtual)
    veld_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/windows/virtual-board/README.txt virtual-board
                      virtual)
endif()
