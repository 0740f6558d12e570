@echo off
rem Run by the Start-menu entry "Morvo command prompt": puts morvo.exe on the PATH
rem of this prompt, which starts in the user's folder, where "dane" lives.
set "PATH=%~dp0;%PATH%"
title Morvo command prompt
echo Morvo command prompt. The chain and your key are in %CD%\dane.
echo.
echo First step: type "morvo init" to make your key and the chain, then start Morvo
echo again. A Morvo window that is already open keeps showing "no key yet. Run:
echo morvo init" until it is closed and started again: it reads the key when it starts.
echo "morvo --help" shows the other commands.
