Attribute VB_Name = "ScoreRuns"
' Scores every simulated column of a CSV file against the observed one (the file's first series)
' through the registered component, and writes one row per run to a new worksheet: the same
' figures, under the same names, as "rivurorudo --format csv" prints.
'
' Import this module into a workbook (Visual Basic editor: File > Import File...), register the
' two DLLs once (see README.md; per user, without administrator rights, with regsvr32 /n /i:user),
' then run ScoreCatchment, or call ScoreCsvFile with your own file and thresholds. Late binding
' (CreateObject) needs no reference to the type libraries; a failed figure shows as its error
' number.
Option Explicit

Public Sub ScoreCatchment()
    ScoreCsvFile ThisWorkbook.Path & "\catchment.csv", 6, 15
End Sub

Public Sub ScoreCsvFile(ByVal path As String, ByVal lowerThreshold As Double, ByVal upperThreshold As Double)
    Dim ts As Object, o As Object, sheet As Object, i As Long, row As Long
    Set ts = CreateObject("TSStore.Container")
    ts.LoadCsv path
    Set o = CreateObject("Rivurorudo.oskelan")
    Set o.TSObject = ts
    o.indexOfObservedTSItem = 1
    o.indexOfMainTSItem = 1
    o.minThreshold = lowerThreshold
    o.maxThreshold = upperThreshold

    Set sheet = ThisWorkbook.Worksheets.Add
    WriteRow sheet, 1, Array("simulated", "efficiency", "determination", "volume_error", _
        "centroid_time_error", "centroid_time", "centroid_value", "observed_peaks", "simulated_peaks", _
        "peak_magnitude_error_mean_abs", "peak_magnitude_error_max_abs", "peak_time_error_mean_abs", _
        "peak_time_error_max_abs", "rising_slope_first", "rising_slope_second", "falling_slope_first", _
        "falling_slope_second", "kge_2009", "kge_2009_r", "kge_2009_alpha", "kge_2009_beta", "kge_2012", _
        "kge_2021", "kge_np", "rmse", "mae", "pbias", "index_of_agreement", "log_efficiency", _
        "high_flow_volume_bias", "low_flow_volume_bias", "mid_segment_slope_bias")
    row = 2
    For i = 2 To ts.ItemCount
        o.indexOfSimulatedTSItem = i
        WriteRow sheet, row, Figures(o, ts.GetItem(i).Name, i)
        row = row + 1
    Next
End Sub

' The figures of the run whose simulated series is item i.
Private Function Figures(o As Object, ByVal name As String, ByVal i As Long) As Variant
    Dim f(31) As Variant, t As Variant, k As Long, parts As Variant, value As Double, first As Double, second As Double
    Dim values As Variant, times As Variant, errors As Variant
    f(0) = name
    On Error Resume Next
    f(1) = o.CoefficientOfEfficiency: f(1) = Outcome(f(1))
    f(2) = o.CoefficientOfDetermination: f(2) = Outcome(f(2))
    f(3) = o.FitMeasureForVolume: f(3) = Outcome(f(3))
    f(4) = o.FitMeasureForTimeToCentroid: f(4) = Outcome(f(4))
    o.CentroidCoordinatesForTS i, t, value
    If Err.Number = 0 Then f(5) = t: f(6) = value Else f(5) = Outcome(Empty): f(6) = f(5)
    o.PeakValues 1, values, times
    If Err.Number = 0 Then f(7) = UBound(values) + 1 Else f(7) = Outcome(Empty)
    o.PeakValues i, values, times
    If Err.Number = 0 Then f(8) = UBound(values) + 1 Else f(8) = Outcome(Empty)
    errors = o.FitMeasureForMagnitudeOfPeak
    If Err.Number = 0 Then
        f(9) = MeanAbsolute(errors): f(10) = LargestAbsolute(errors)
    Else
        f(9) = Outcome(Empty): f(10) = f(9)
    End If
    errors = o.FitMeasureForTimeToPeak
    If Err.Number = 0 Then
        f(11) = MeanAbsolute(errors): f(12) = LargestAbsolute(errors)
    Else
        f(11) = Outcome(Empty): f(12) = f(11)
    End If
    o.SlopeOfTSRisingLimb i, first, second
    If Err.Number = 0 Then f(13) = first: f(14) = second Else f(13) = Outcome(Empty): f(14) = f(13)
    o.SlopeOfTSFallingLimb i, first, second
    If Err.Number = 0 Then f(15) = first: f(16) = second Else f(15) = Outcome(Empty): f(16) = f(15)
    ' The calibration measures (Ioskelan2): the 2009 Kling-Gupta efficiency with its components
    ' (efficiency, r, alpha, beta, pairs), then one figure each.
    parts = o.KlingGuptaComponents(2009)
    If Err.Number = 0 Then
        For k = 0 To 3: f(17 + k) = parts(k): Next
    Else
        f(17) = Outcome(Empty): f(18) = f(17): f(19) = f(17): f(20) = f(17)
    End If
    f(21) = o.KlingGuptaEfficiency(2012): f(21) = Outcome(f(21))
    f(22) = o.KlingGuptaEfficiency(2021): f(22) = Outcome(f(22))
    f(23) = o.NonParametricKlingGuptaEfficiency: f(23) = Outcome(f(23))
    f(24) = o.RootMeanSquareError: f(24) = Outcome(f(24))
    f(25) = o.MeanAbsoluteError: f(25) = Outcome(f(25))
    f(26) = o.PercentBias: f(26) = Outcome(f(26))
    f(27) = o.IndexOfAgreement: f(27) = Outcome(f(27))
    f(28) = o.EfficiencyOfTransformedFlows("log"): f(28) = Outcome(f(28))
    f(29) = o.FitMeasureForHighFlowVolume: f(29) = Outcome(f(29))
    f(30) = o.FitMeasureForLowFlowVolume: f(30) = Outcome(f(30))
    f(31) = o.FitMeasureForMidSegmentSlope: f(31) = Outcome(f(31))
    Figures = f
End Function

' The value, or "failed" and the error number when the call before it failed; clears the error.
Private Function Outcome(value As Variant) As Variant
    If Err.Number <> 0 Then
        Outcome = "failed " & Err.Number
        Err.Clear
    Else
        Outcome = value
    End If
End Function

Private Function MeanAbsolute(errors As Variant) As Double
    Dim k As Long, total As Double
    For k = LBound(errors) To UBound(errors)
        total = total + Abs(errors(k))
    Next
    MeanAbsolute = total / (UBound(errors) - LBound(errors) + 1)
End Function

Private Function LargestAbsolute(errors As Variant) As Double
    Dim k As Long
    For k = LBound(errors) To UBound(errors)
        If Abs(errors(k)) > LargestAbsolute Then LargestAbsolute = Abs(errors(k))
    Next
End Function

Private Sub WriteRow(sheet As Object, ByVal row As Long, cells As Variant)
    Dim k As Long
    For k = LBound(cells) To UBound(cells)
        sheet.Cells(row, k + 1).Value = cells(k)
    Next
End Sub
