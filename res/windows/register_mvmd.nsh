; .mvmd files open with the window, which installs them: registered for all
; users (the installer runs as an administrator). Included by the installer.
WriteRegStr HKCR ".mvmd" "" "Mirvald.Package"
WriteRegStr HKCR "Mirvald.Package" "" "M.I.R.V.A.L.D. mod package"
WriteRegStr HKCR "Mirvald.Package\DefaultIcon" "" "$INSTDIR\mirvald.exe,0"
WriteRegStr HKCR "Mirvald.Package\shell\open\command" "" '"$INSTDIR\mirvald.exe" "%1"'
System::Call "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
