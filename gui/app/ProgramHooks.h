#pragma once

// Connects the lower layers of the desktop code to the program's top: the
// dialogs behind the modal responder's application questions, the main
// menu's window and dialog commands, and the queue that takes the files the
// input page hands on. The lower layers own the interfaces and know nothing
// above them; this registers the implementations. It runs by itself when the
// application object is created, in the program and in every GUI test
// program.
void RegisterProgramHooks();
