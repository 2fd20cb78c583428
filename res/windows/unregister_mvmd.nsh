; The uninstaller's side of register_mvmd.nsh: .mvmd is left alone when
; another program has taken it since.
DeleteRegKey HKCR "Mirvald.Package"
ReadRegStr $0 HKCR ".mvmd" ""
StrCmp $0 "Mirvald.Package" 0 +2
DeleteRegKey HKCR ".mvmd"
