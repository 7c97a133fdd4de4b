// The engine tests' map-backed view, built into this program as well.
#include "../radiocfg_engine/fake_form_view.cpp"
