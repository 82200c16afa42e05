object Form1: TForm1
  Left = 339
  Top = 80
  Width = 308
  Height = 427
  VertScrollBar.Tracking = True
  Caption = 'Form1'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  PixelsPerInch = 96
  TextHeight = 13
  object MasterPanel: TPanel
    Left = 0
    Top = 0
    Width = 300
    Height = 25
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 0
    object ErrLabel: TLabel
      Left = 0
      Top = 0
      Width = 300
      Height = 25
      Align = alClient
      Alignment = taCenter
      AutoSize = False
      Layout = tlCenter
    end
    object ScanButton: TButton
      Left = 0
      Top = 0
      Width = 73
      Height = 25
      Caption = '&Scan'
      TabOrder = 0
      OnClick = ScanButtonClick
    end
  end
  object MainMenu: TMainMenu
    object FileMenu: TMenuItem
      Caption = '&File'
      object OpenRecordingItem: TMenuItem
        Caption = '&Open recording...'
        ShortCut = 'Ctrl+O'
        OnClick = OpenRecordingItemClick
      end
      object CloseRecordingItem: TMenuItem
        Caption = '&Close recording'
        Enabled = False
        OnClick = CloseRecordingItemClick
      end
      object PublishItem: TMenuItem
        Caption = '&Publish...'
        OnClick = PublishItemClick
      end
      object ConnectStationItem: TMenuItem
        Caption = 'Connect to s&tation...'
        OnClick = ConnectStationItemClick
      end
    end
    object AcquisitionMenu: TMenuItem
      Caption = '&Acquisition'
      object ScanItem: TMenuItem
        Caption = '&Scan'
        OnClick = ScanButtonClick
      end
      object RunItem: TMenuItem
        Caption = '&Run'
        ShortCut = 'F5'
        OnClick = RunItemClick
      end
      object IntervalItem: TMenuItem
        Caption = '&Interval...'
        OnClick = IntervalItemClick
      end
      object ChannelsItem: TMenuItem
        Caption = '&Channels...'
        OnClick = ChannelsItemClick
      end
      object StatisticsItem: TMenuItem
        Caption = 'St&atistics...'
        OnClick = StatisticsItemClick
      end
      object AlarmsItem: TMenuItem
        Caption = 'A&larms...'
        ShortCut = 'F7'
        OnClick = AlarmsItemClick
      end
      object N1: TMenuItem
        Caption = '-'
      end
      object RecordItem: TMenuItem
        Caption = 'Record to &file...'
        OnClick = RecordItemClick
      end
      object StopRecordingItem: TMenuItem
        Caption = 'Stop r&ecording'
        Enabled = False
        OnClick = StopRecordingItemClick
      end
      object RotationItem: TMenuItem
        Caption = 'File r&otation...'
        OnClick = RotationItemClick
      end
      object TriggerItem: TMenuItem
        Caption = 'Tri&gger...'
        OnClick = TriggerItemClick
      end
    end
    object ViewMenu: TMenuItem
      Caption = '&View'
      object ChartItem: TMenuItem
        Caption = '&Chart'
        ShortCut = 'F8'
        OnClick = ChartItemClick
      end
      object ChartChannelsItem: TMenuItem
        Caption = 'Chart c&hannels...'
        OnClick = ChartChannelsItemClick
      end
      object ChartRangeItem: TMenuItem
        Caption = '&Y axis...'
        OnClick = ChartRangeItemClick
      end
      object WallClockItem: TMenuItem
        Caption = '&Wall-clock time'
        OnClick = WallClockItemClick
      end
      object N2: TMenuItem
        Caption = '-'
      end
      object PauseItem: TMenuItem
        Caption = '&Pause'
        ShortCut = 'F9'
        OnClick = PauseItemClick
      end
      object ZoomInItem: TMenuItem
        Caption = 'Zoom &in'
        ShortCut = 'Ctrl++'
        OnClick = ZoomInItemClick
      end
      object ZoomOutItem: TMenuItem
        Caption = 'Zoom &out'
        ShortCut = 'Ctrl+-'
        OnClick = ZoomOutItemClick
      end
      object LiveItem: TMenuItem
        Caption = '&Live'
        ShortCut = 'Ctrl+Home'
        OnClick = LiveItemClick
      end
      object EventsSeparator: TMenuItem
        Caption = '-'
      end
      object EventsItem: TMenuItem
        Caption = 'Recording &events...'
        Enabled = False
        OnClick = EventsItemClick
      end
    end
    object HelpMenu: TMenuItem
      Caption = '&Help'
      object AboutItem: TMenuItem
        Caption = '&About'
        OnClick = AboutItemClick
      end
    end
  end
  object StatusBar: TStatusBar
  end
  object ScanTimer: TTimer
    Enabled = False
    OnTimer = ScanTimerTimer
  end
  object ViewTimer: TTimer
    Enabled = False
    Interval = 40
    OnTimer = ViewTimerTimer
  end
end
