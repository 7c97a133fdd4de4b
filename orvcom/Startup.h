// The six windows of the program, created once in a fixed order.
#pragma once

// Creates Form2, Form1 (hidden), Serial_Form, Form_Progress, AboutBox and
// FormTest, in this order, into their global pointers. Only Form2 is shown.
void CreateForms();
// Deletes them again in reverse order and clears the pointers (tests).
void DestroyForms();
