#include "app/run_app.h"

int main() { return rs::run_app(); }
