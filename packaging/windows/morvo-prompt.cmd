@echo off
rem Run by the Start-menu entry "Morvo command prompt": puts morvo.exe on the PATH
rem of this prompt, which starts in the user's folder, where "dane" lives.
set "PATH=%~dp0;%PATH%"
title Morvo command prompt
echo Morvo command prompt. The chain and your key are in %CD%\dane.
echo.
echo First step: type "morvo init" to make your key and the chain, then start Morvo
echo again. A Morvo window that is open already reads the key only when it starts:
echo it keeps showing "no key yet. Run: morvo init" until you close it and start it
echo again. "morvo --help" shows the other commands.
