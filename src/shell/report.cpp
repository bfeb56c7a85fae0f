// Batch report.
