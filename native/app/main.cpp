/*
 * Process entry point: returns run_app's exit code as the process's exit status.
 */
#include "app/run_app.h"

int main() {
    return rs::app::run_app();
}
