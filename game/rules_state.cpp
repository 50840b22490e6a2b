// The working integers of the rule procedures: values that the lock, the line clear,
// the torque sum and the settling step keep between their statements. None of those
// procedures runs inside another of the same kind, so one set serves them all.
#include "state.h"

int64_t lock_points = 0;
int64_t clear_removed = 0, clear_points = 0;
int64_t torque_row = 0, torque_col = 0;
int64_t settle_col = 0, settle_write = 0;
