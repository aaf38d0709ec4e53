// Keeps the GUI library a real target while a tree holds no GUI code.
namespace dovrin_gui_empty { void Unused() {} }
